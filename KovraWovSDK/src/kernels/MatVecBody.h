// The convolution-frame kernel, included once per instruction set inside that build's namespace.
// Plain GCC vector types, so each build gets the widest registers its flags allow (two SSE
// registers per vector on the baseline, one AVX register with FMA contraction on AVX2).
// Only this file's own code may be compiled here: no library headers, whose inline functions
// would be emitted with the wider instructions and could be picked by the linker for everyone.

typedef float Vec8 __attribute__((vector_size(32)));
typedef float Vec8Unaligned __attribute__((vector_size(32), aligned(4)));

static inline Vec8 Load(const float* p) { return *reinterpret_cast<const Vec8Unaligned*>(p); }
static inline void Store(float* p, Vec8 v) { *reinterpret_cast<Vec8Unaligned*>(p) = v; }
static inline Vec8 Broadcast(float v) { return Vec8{v, v, v, v, v, v, v, v}; }

// Rows o0 .. o0 + 8·Blocks - 1: Blocks independent accumulators, so the additions of one
// column do not wait for each other. The columns are read in storage order, one stream the
// prefetcher follows; the inputs come from their own places, so nobody gathers them first.
template <int Blocks>
static inline void RowBlock(const float* w, const Kwov::FrameInputs& in, const float* bias, float* y, uint32_t rows,
                            uint32_t o0) {
    Vec8 acc[Blocks];
#pragma GCC unroll 8
    for (int b = 0; b < Blocks; ++b) acc[b] = Load(bias + o0 + 8 * b);
    const float* column = w + o0;
    for (uint32_t s = 0; s < in.count; ++s) {
        const float* x = in.segments[s];
        for (uint32_t j = 0; j < in.length; ++j, column += rows) {
            const Vec8 xj = Broadcast(x[j]);
#pragma GCC unroll 8
            for (int b = 0; b < Blocks; ++b) acc[b] += Load(column + 8 * b) * xj;
        }
    }
    const Vec8 zero = Broadcast(0.0f);
#pragma GCC unroll 8
    for (int b = 0; b < Blocks; ++b) {
        Vec8 v = acc[b];
        if (in.relu) v = v > zero ? v : zero;
        if (in.residual != nullptr) v += Load(in.residual + o0 + 8 * b);
        Store(y + o0 + 8 * b, v);
    }
}

void ConvFrame(const float* w, const Kwov::FrameInputs& in, const float* bias, float* y, uint32_t rows) {
    uint32_t o = 0;
    for (; o + 64 <= rows; o += 64) RowBlock<8>(w, in, bias, y, rows, o);
    for (; o + 32 <= rows; o += 32) RowBlock<4>(w, in, bias, y, rows, o);
    for (; o + 8 <= rows; o += 8) RowBlock<1>(w, in, bias, y, rows, o);
    for (; o < rows; ++o) {
        float acc = bias[o];
        const float* weight = w + o;
        for (uint32_t s = 0; s < in.count; ++s)
            for (uint32_t j = 0; j < in.length; ++j, weight += rows) acc += *weight * in.segments[s][j];
        if (in.relu) acc = acc > 0.0f ? acc : 0.0f;
        if (in.residual != nullptr) acc += in.residual[o];
        y[o] = acc;
    }
}
