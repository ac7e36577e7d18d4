// The speech embedding's convolution product, included once per instruction set after
// LanesBody.h: Y = W·X + bias for a tile of gathered input columns. W is rows × depth, column
// by column; X is depth × n and Y rows × n, column by column (one column per output position).
// A tile of Blocks registers of rows by Columns positions keeps its accumulators in registers
// (3 × 4 of them with 16 registers, the loads of one weight column and one broadcast input: 16;
// 3 × 8 with AVX-512's 32); each weight column is loaded once for Columns positions. Every
// output is bias + w·x summed in the order of k, one multiply-add at a time, whatever its tile
// or register width: the AVX2 and AVX-512 builds give the same bits.

template <typename R, int Blocks, int Columns>
static inline void ColumnTile(const float* w, const float* x, const float* bias, float* y, uint32_t rows,
                              uint32_t depth, uint32_t o0) {
    constexpr uint32_t lanes = R::kFloats;
    typename R::Vec acc[Columns][Blocks];
#pragma GCC unroll 8
    for (int c = 0; c < Columns; ++c)
#pragma GCC unroll 3
        for (int b = 0; b < Blocks; ++b) acc[c][b] = R::Load(bias + o0 + lanes * b);
    const float* column = w + o0;
    for (uint32_t k = 0; k < depth; ++k, column += rows) {
        typename R::Vec weights[Blocks];
#pragma GCC unroll 3
        for (int b = 0; b < Blocks; ++b) weights[b] = R::Load(column + lanes * b);
#pragma GCC unroll 8
        for (int c = 0; c < Columns; ++c) {
            const typename R::Vec xk = R::Broadcast(x[size_t(c) * depth + k]);
#pragma GCC unroll 3
            for (int b = 0; b < Blocks; ++b) acc[c][b] += weights[b] * xk;
        }
    }
#pragma GCC unroll 8
    for (int c = 0; c < Columns; ++c)
#pragma GCC unroll 3
        for (int b = 0; b < Blocks; ++b) R::Store(y + size_t(c) * rows + o0 + lanes * b, acc[c][b]);
}

template <int Columns>
static inline void ColumnRows(const float* w, const float* x, const float* bias, float* y, uint32_t rows,
                              uint32_t depth) {
    uint32_t o = 0;
    for (; o + 3 * kLanes <= rows; o += 3 * kLanes) ColumnTile<Wide, 3, Columns>(w, x, bias, y, rows, depth, o);
    for (; o + kLanes <= rows; o += kLanes) ColumnTile<Wide, 1, Columns>(w, x, bias, y, rows, depth, o);
    if constexpr (kHasNarrow)
        for (; o + Narrow::kFloats <= rows; o += Narrow::kFloats)
            ColumnTile<Narrow, 1, Columns>(w, x, bias, y, rows, depth, o);
    for (; o < rows; ++o)
        for (int c = 0; c < Columns; ++c) {
            float acc = bias[o];
            for (uint32_t k = 0; k < depth; ++k) acc += w[size_t(k) * rows + o] * x[size_t(c) * depth + k];
            y[size_t(c) * rows + o] = acc;
        }
}

void ConvColumns(const float* w, const float* x, const float* bias, float* y, uint32_t rows, uint32_t depth,
                 uint32_t n) {
    constexpr int kColumns = kLanes == 16 ? 8 : 4;
    uint32_t j = 0;
    for (; j + kColumns <= n; j += kColumns)
        ColumnRows<kColumns>(w, x + size_t(j) * depth, bias, y + size_t(j) * rows, rows, depth);
    if constexpr (kColumns > 4)
        for (; j + 4 <= n; j += 4) ColumnRows<4>(w, x + size_t(j) * depth, bias, y + size_t(j) * rows, rows, depth);
    for (; j < n; ++j) ColumnRows<1>(w, x + size_t(j) * depth, bias, y + size_t(j) * rows, rows, depth);
}
