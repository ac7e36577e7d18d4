// The convolution-frame kernel, included once per instruction set after LanesBody.h. Eight
// native accumulators fit in the registers of every build, so none is kept on the stack. Each
// output is bias + w·x summed in storage order, one multiply-add at a time, whatever its block
// or register width: the AVX2 and AVX-512 builds give the same bits.

// Rows o0 .. o0 + lanes·Blocks - 1: Blocks independent accumulators, so the additions of one
// column do not wait for each other. The columns are read in storage order, one stream the
// prefetcher follows; the inputs come from their own places, so nobody gathers them first.
template <typename R, int Blocks>
static inline void RowBlock(const float* w, const Kwov::FrameInputs& in, const float* bias, float* y, uint32_t rows,
                            uint32_t o0) {
    constexpr uint32_t lanes = R::kFloats;
    typename R::Vec acc[Blocks];
#pragma GCC unroll 8
    for (int b = 0; b < Blocks; ++b) acc[b] = R::Load(bias + o0 + lanes * b);
    const float* column = w + o0;
    for (uint32_t s = 0; s < in.count; ++s) {
        const float* x = in.segments[s];
        for (uint32_t j = 0; j < in.length; ++j, column += rows) {
            const typename R::Vec xj = R::Broadcast(x[j]);
#pragma GCC unroll 8
            for (int b = 0; b < Blocks; ++b) acc[b] += R::Load(column + lanes * b) * xj;
        }
    }
    const typename R::Vec zero = R::Broadcast(0.0f);
#pragma GCC unroll 8
    for (int b = 0; b < Blocks; ++b) {
        typename R::Vec v = acc[b];
        if (in.relu) v = v > zero ? v : zero;
        if (in.residual != nullptr) v += R::Load(in.residual + o0 + lanes * b);
        R::Store(y + o0 + lanes * b, v);
    }
}

void ConvFrame(const float* w, const Kwov::FrameInputs& in, const float* bias, float* y, uint32_t rows) {
    uint32_t o = 0;
    for (; o + 8 * kLanes <= rows; o += 8 * kLanes) RowBlock<Wide, 8>(w, in, bias, y, rows, o);
    for (; o + 4 * kLanes <= rows; o += 4 * kLanes) RowBlock<Wide, 4>(w, in, bias, y, rows, o);
    for (; o + kLanes <= rows; o += kLanes) RowBlock<Wide, 1>(w, in, bias, y, rows, o);
    if constexpr (kHasNarrow)
        for (; o + Narrow::kFloats <= rows; o += Narrow::kFloats) RowBlock<Narrow, 1>(w, in, bias, y, rows, o);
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
