// The convolution-frame kernel, included once per instruction set after LanesBody.h. Eight
// native accumulators fit in the registers of either build, so none is kept on the stack.

// Rows o0 .. o0 + kLanes·Blocks - 1: Blocks independent accumulators, so the additions of one
// column do not wait for each other. The columns are read in storage order, one stream the
// prefetcher follows; the inputs come from their own places, so nobody gathers them first.
template <int Blocks>
static inline void RowBlock(const float* w, const Kwov::FrameInputs& in, const float* bias, float* y, uint32_t rows,
                            uint32_t o0) {
    Vec acc[Blocks];
#pragma GCC unroll 8
    for (int b = 0; b < Blocks; ++b) acc[b] = Load(bias + o0 + kLanes * b);
    const float* column = w + o0;
    for (uint32_t s = 0; s < in.count; ++s) {
        const float* x = in.segments[s];
        for (uint32_t j = 0; j < in.length; ++j, column += rows) {
            const Vec xj = Broadcast(x[j]);
#pragma GCC unroll 8
            for (int b = 0; b < Blocks; ++b) acc[b] += Load(column + kLanes * b) * xj;
        }
    }
    const Vec zero = Broadcast(0.0f);
#pragma GCC unroll 8
    for (int b = 0; b < Blocks; ++b) {
        Vec v = acc[b];
        if (in.relu) v = v > zero ? v : zero;
        if (in.residual != nullptr) v += Load(in.residual + o0 + kLanes * b);
        Store(y + o0 + kLanes * b, v);
    }
}

void ConvFrame(const float* w, const Kwov::FrameInputs& in, const float* bias, float* y, uint32_t rows) {
    uint32_t o = 0;
    for (; o + 8 * kLanes <= rows; o += 8 * kLanes) RowBlock<8>(w, in, bias, y, rows, o);
    for (; o + 4 * kLanes <= rows; o += 4 * kLanes) RowBlock<4>(w, in, bias, y, rows, o);
    for (; o + kLanes <= rows; o += kLanes) RowBlock<1>(w, in, bias, y, rows, o);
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
