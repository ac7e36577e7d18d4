/*
 * Reads and writes the two chunks of the second stage, the speech embedding and the head that
 * follows it. Decoding bounds the sizes first, reads the arrays in a fixed order, turns
 * convolution weights into the engine's order and hands the result over only if Validate accepts
 * it. Encoding writes the same order and turns the weights back. A change to the sequence on one
 * side therefore needs the same change on the other.
 */
#include "ChunkCodec.h"

#include "ChunkFields.h"

namespace Kwov {

using namespace ChunkFields;

namespace {

// Weights stored [outer][middle][inner] in an image and [inner][middle][outer] in the engine,
// which multiplies them column by column with outer contiguous: from the image's order to the
// engine's (toEngine), or back. A convolution's weights are [out][in][kernelFrames·kernelBands],
// the head's [hidden][dims][window].
std::vector<float> OuterAndInnerSwapped(const std::vector<float>& from, size_t outer, size_t middle, size_t inner,
                                        bool toEngine) {
    // The three sizes must multiply to from.size(), as the loops index both vectors by them
    // without a check.
    std::vector<float> to(from.size());
    for (size_t o = 0; o < outer; ++o)
        for (size_t m = 0; m < middle; ++m)
            for (size_t i = 0; i < inner; ++i) {
                // With sizes 2, 1 and 3, the element at outer 1, inner 0 is number 3 in the image
                // and number 1 in the engine.
                const size_t stored = (o * middle + m) * inner + i, engine = (i * middle + m) * outer + o;
                to[toEngine ? engine : stored] = from[toEngine ? stored : engine];
            }
    return to;
}

std::vector<float> ConvWeightsReordered(const EmbeddingLayer& l, const std::vector<float>& from, bool toEngine) {
    return OuterAndInnerSwapped(from, l.outChannels, l.inChannels, size_t(l.kernelFrames) * l.kernelBands, toEngine);
}

std::vector<float> HeadConvReordered(const SecondStageHead& h, const std::vector<float>& from, bool toEngine) {
    return OuterAndInnerSwapped(from, h.hidden, kSpeechEmbeddingDims, h.window, toEngine);
}

}  // namespace

bool DecodeSpeechEmbedding(std::span<const uint8_t> p, EmbeddingModel& out) {
    ByteReader r(p);
    EmbeddingModel v;
    ReadFields(r, EmbeddingFields(v));
    const uint32_t layers = r.U32();
    // Sizes are bounded before anything is allocated by them.
    if (!r.Ok() || v.fftSize < 2 || v.fftSize > EmbeddingBounds::kMaxFftSize || v.melBands < 1 ||
        v.melBands > EmbeddingBounds::kMaxMelBands || layers > EmbeddingBounds::kMaxLayers)
        return false;
    // The mel matrix has one row or column per FFT bin up to half the size: 512 points and 32
    // bands make 257 times 32, or 8224 values.
    if (!ReadFloats(r, v.fftSize, v.window) || !ReadFloats(r, size_t(v.fftSize / 2 + 1) * v.melBands, v.melMatrix) ||
        !ReadFloats(r, v.melBands, v.bandFloor))
        return false;
    v.layers.resize(layers);
    for (EmbeddingLayer& l : v.layers) {
        const uint32_t kind = r.U32();
        ReadFields(r, EmbeddingLayerFields(l));
        // The number is checked before it becomes an enum; MaxPool is the highest kind accepted.
        if (!r.Ok() || kind > uint32_t(EmbeddingLayerKind::MaxPool)) return false;
        l.kind = EmbeddingLayerKind(kind);
        // Other kinds carry only their fields, with no weights or bias behind them.
        if (l.kind != EmbeddingLayerKind::Conv) continue;
        // Bounding the four factors keeps the product used for the next read small.
        if (l.inChannels > EmbeddingBounds::kMaxChannels || l.outChannels > EmbeddingBounds::kMaxChannels ||
            l.kernelFrames > EmbeddingBounds::kMaxKernel || l.kernelBands > EmbeddingBounds::kMaxKernel)
            return false;
        std::vector<float> stored;
        if (!ReadHalves(r, size_t(l.outChannels) * l.inChannels * l.kernelFrames * l.kernelBands, stored) ||
            !ReadFloats(r, l.outChannels, l.bias))
            return false;
        l.weights = ConvWeightsReordered(l, stored, true);
    }
    // Leftover bytes are refused too, so a chunk longer than its fields and arrays account for
    // does not pass.
    if (!r.AtEnd() || !Validate(v)) return false;
    out = std::move(v);
    return true;
}

std::vector<uint8_t> EncodeSpeechEmbedding(const EmbeddingModel& v) {
    ByteWriter w;
    WriteFields(w, EmbeddingFields(v));
    w.U32(uint32_t(v.layers.size()));
    w.F32s(v.window);
    w.F32s(v.melMatrix);
    w.F32s(v.bandFloor);
    for (const EmbeddingLayer& l : v.layers) {
        w.U32(uint32_t(l.kind));
        WriteFields(w, EmbeddingLayerFields(l));
        if (l.kind != EmbeddingLayerKind::Conv) continue;
        // Weights go out at 16 bits while the bias keeps 32, matching what the decoder reads.
        WriteHalves(w, ConvWeightsReordered(l, l.weights, false));
        w.F32s(l.bias);
    }
    return std::move(w.Bytes());
}

bool DecodeSecondStageHead(std::span<const uint8_t> p, SecondStageHead& out) {
    ByteReader r(p);
    SecondStageHead v;
    ReadFields(r, SecondStageHeadFields(v));
    const uint32_t dims = r.U32();
    // The width is stored although only one value is accepted, so a head made for other embeddings
    // is refused here.
    if (!r.Ok() || dims != kSpeechEmbeddingDims || v.window < 1 || v.window > SecondStageBounds::kMaxWindow ||
        v.hidden < 1 || v.hidden > SecondStageBounds::kMaxHidden)
        return false;
    const size_t h = v.hidden;
    std::vector<float> stored;
    // The chain reads from left to right and stops at the first failure; its order is the layout
    // of the chunk.
    if (!ReadHalves(r, h * dims * v.window, stored) || !ReadFloats(r, h, v.convBias) ||
        !ReadFloats(r, h, v.norm1Gain) || !ReadFloats(r, h, v.norm1Offset) || !ReadFloats(r, h * h, v.linear) ||
        !ReadFloats(r, h, v.linearBias) || !ReadFloats(r, h, v.norm2Gain) || !ReadFloats(r, h, v.norm2Offset) ||
        !ReadFloats(r, h, v.output))
        return false;
    // Possible only now that window and hidden are known to be in bounds and the stored weights
    // are complete.
    v.conv = HeadConvReordered(v, stored, true);
    ReadFields(r, SecondStageScalars(v));
    if (!r.AtEnd() || !Validate(v)) return false;
    out = std::move(v);
    return true;
}

std::vector<uint8_t> EncodeSecondStageHead(const SecondStageHead& v) {
    ByteWriter w;
    WriteFields(w, SecondStageHeadFields(v));
    w.U32(kSpeechEmbeddingDims);
    WriteHalves(w, HeadConvReordered(v, v.conv, false));
    // Must list the arrays in the order the decoder's chain reads them.
    for (const auto* values :
         {&v.convBias, &v.norm1Gain, &v.norm1Offset, &v.linear, &v.linearBias, &v.norm2Gain, &v.norm2Offset, &v.output})
        w.F32s(*values);
    WriteFields(w, SecondStageScalars(v));
    return std::move(w.Bytes());
}

}  // namespace Kwov
