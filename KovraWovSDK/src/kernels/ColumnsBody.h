// The speech embedding's convolution product, included once per instruction set after
// LanesBody.h: Y = W·X + bias for a tile of gathered input columns. W is rows × depth, column
// by column; X is depth × n and Y rows × n, column by column (one column per output position).
// A tile of Blocks registers of rows by Columns positions keeps its accumulators in registers
// (3 × 4 of them with 16 registers, the loads of one weight column and one broadcast input: 16;
// 3 × 8 with AVX-512's 32); each weight column is loaded once for Columns positions. Every
// output is bias + w·x summed in the order of k, one multiply-add at a time, whatever its tile
// or register width: the AVX2 and AVX-512 builds give the same bits.

// Rows o0 .. o0 + Blocks wide registers (and NarrowBlocks narrow ones) by Columns positions.
template <int Blocks, int NarrowBlocks, int Columns>
static inline void ColumnTile(const float* w, const float* x, const float* bias, float* y, uint32_t rows,
                              uint32_t depth, uint32_t o0) {
    constexpr uint32_t narrowAt = Blocks * kLanes;
    Wide::Vec acc[Columns][Blocks > 0 ? Blocks : 1];
    Narrow::Vec narrowAcc[Columns][NarrowBlocks > 0 ? NarrowBlocks : 1];
#pragma GCC unroll 8
    for (int c = 0; c < Columns; ++c) {
#pragma GCC unroll 3
        for (int b = 0; b < Blocks; ++b) acc[c][b] = Wide::Load(bias + o0 + kLanes * b);
#pragma GCC unroll 1
        for (int b = 0; b < NarrowBlocks; ++b) narrowAcc[c][b] = Narrow::Load(bias + o0 + narrowAt + 8 * b);
    }
    const float* column = w + o0;
    for (uint32_t k = 0; k < depth; ++k, column += rows) {
        Wide::Vec weights[Blocks > 0 ? Blocks : 1];
        Narrow::Vec narrowWeights[NarrowBlocks > 0 ? NarrowBlocks : 1];
#pragma GCC unroll 3
        for (int b = 0; b < Blocks; ++b) weights[b] = Wide::Load(column + kLanes * b);
#pragma GCC unroll 1
        for (int b = 0; b < NarrowBlocks; ++b) narrowWeights[b] = Narrow::Load(column + narrowAt + 8 * b);
#pragma GCC unroll 8
        for (int c = 0; c < Columns; ++c) {
            const float xk = x[size_t(c) * depth + k];
            const Wide::Vec wideX = Wide::Broadcast(xk);
#pragma GCC unroll 3
            for (int b = 0; b < Blocks; ++b) acc[c][b] += weights[b] * wideX;
            if constexpr (NarrowBlocks > 0) {
                const Narrow::Vec narrowX = Narrow::Broadcast(xk);
#pragma GCC unroll 1
                for (int b = 0; b < NarrowBlocks; ++b) narrowAcc[c][b] += narrowWeights[b] * narrowX;
            }
        }
    }
#pragma GCC unroll 8
    for (int c = 0; c < Columns; ++c) {
#pragma GCC unroll 3
        for (int b = 0; b < Blocks; ++b) Wide::Store(y + size_t(c) * rows + o0 + kLanes * b, acc[c][b]);
#pragma GCC unroll 1
        for (int b = 0; b < NarrowBlocks; ++b)
            Narrow::Store(y + size_t(c) * rows + o0 + narrowAt + 8 * b, narrowAcc[c][b]);
    }
}

template <int Columns>
static inline void ColumnRows(const float* w, const float* x, const float* bias, float* y, uint32_t rows,
                              uint32_t depth) {
    uint32_t o = 0;
    for (; o + 3 * kLanes <= rows; o += 3 * kLanes) ColumnTile<3, 0, Columns>(w, x, bias, y, rows, depth, o);
    if constexpr (kHasNarrow) {
        // 24 rows beside whole tiles (the embedding's 24 and 72 channels) in one tile, a wide and
        // a narrow register, so each input is loaded once for them.
        if (rows - o == kLanes + 8) {
            ColumnTile<1, 1, Columns>(w, x, bias, y, rows, depth, o);
            o += kLanes + 8;
        }
    }
    for (; o + kLanes <= rows; o += kLanes) ColumnTile<1, 0, Columns>(w, x, bias, y, rows, depth, o);
    if constexpr (kHasNarrow)
        for (; o + 8 <= rows; o += 8) ColumnTile<0, 1, Columns>(w, x, bias, y, rows, depth, o);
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
