// The machine's peak: independent multiply-adds on registers only, included once per
// instruction set inside that build's namespace with its native vector type `Vec` (4 floats
// on the baseline, where a multiply and an add are two instructions; 8 with AVX2, where FMA
// contracts them into one). Twelve chains cover the latency of either.

static constexpr int kChains = 12;
static constexpr int kLanes = sizeof(Vec) / sizeof(float);

double Flops(uint64_t iterations) { return double(iterations) * kChains * kLanes * 2.0; }

float Run(uint64_t iterations, float seed) {
    Vec acc[kChains];
    for (int c = 0; c < kChains; ++c) acc[c] = Vec{} + seed + float(c);
    Vec m = Vec{} + 0.999999f, a = Vec{} + 1e-7f;
    for (uint64_t i = 0; i < iterations; ++i) {
#pragma GCC unroll 12
        for (int c = 0; c < kChains; ++c) acc[c] = acc[c] * m + a;
    }
    Vec sum = Vec{};
    for (int c = 0; c < kChains; ++c) sum += acc[c];
    float total = 0.0f;
    for (int l = 0; l < kLanes; ++l) total += sum[l];
    return total;
}
