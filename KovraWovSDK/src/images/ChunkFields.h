#pragma once

// What the chunk codecs share: the fixed-size fields of each record, the readers and writers of
// fields, floats and halves.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <Eigen/Core>
#include <span>
#include <tuple>
#include <vector>

#include "images/ByteReader.h"
#include "images/ByteWriter.h"

namespace Kwov::ChunkFields {

// Images are little-endian, as every processor the engine is built for: the floats are copied
// as they lie and then checked, in loops the compiler vectorises (images of megabytes are
// parsed whenever a process prepares its first session).
inline bool ReadFloats(ByteReader& r, size_t n, std::vector<float>& out) {
    static_assert(std::endian::native == std::endian::little);
    if (n > r.Remaining() / 4) return false;
    const auto bytes = r.Bytes(n * 4);
    if (!r.Ok()) return false;
    out.resize(n);
    if (n > 0) std::memcpy(out.data(), bytes.data(), n * 4);
    uint32_t nonFinite = 0;
    for (float v : out) nonFinite |= uint32_t((std::bit_cast<uint32_t>(v) & 0x7f800000u) == 0x7f800000u);
    return nonFinite == 0;
}

// The fixed-size fields of each record in payload order: one list serves both directions,
// so an encoder cannot drift from its decoder.
template <class T>
auto ConvFields(T& c) {
    return std::tie(c.inChannels, c.outChannels, c.kernel, c.dilation, c.flags);
}
template <class T>
auto FrontEndFields(T& v) {
    return std::tie(v.sampleRate, v.hop, v.window, v.fftSize, v.melBands, v.melLowHz, v.melHighHz, v.logFloor,
                    v.normTimeConstant, v.normPriorFrames);
}
template <class T>
auto VadFields(T& v) {
    return std::tie(v.thresholdDb, v.minSpeechDb, v.floorRiseDb, v.floorFall, v.floorMinDb, v.hangoverFrames);
}
template <class T>
auto LinearShapeFields(T& v) {
    return std::tie(v.inputs, v.outputs);
}
template <class T>
auto DetectionFields(T& v) {
    return std::tie(v.smoothingFrames, v.refractoryFrames, v.flushTailFrames);
}
template <class T>
auto DetectionExtraFields(T& v) {
    return std::tie(v.holdFrames, v.enrollMinScore);
}
template <class T>
auto DetectionGateFields(T& v) {
    return std::tie(v.userPhraseMin);
}
template <class T>
auto DetectionSpeakerFields(T& v) {
    return std::tie(v.userSpeakerMax);
}
template <class T>
auto ZNormStatsFields(T& v) {
    return std::tie(v.mu, v.sigma, v.kind, v.count);
}
template <class T>
auto CalibrationFields(T& v) {
    return std::tie(v.dtwMu, v.dtwSigma, v.combMu, v.combSigma, v.dtwWeight, v.detWeight, v.detWindowFrames,
                    v.stepPenalty);
}

inline void ReadField(ByteReader& r, uint32_t& v) { v = r.U32(); }
inline void ReadField(ByteReader& r, float& v) { v = r.F32(); }

template <class Fields>
void ReadFields(ByteReader& r, Fields fields) {
    std::apply([&r](auto&... f) { (ReadField(r, f), ...); }, fields);
}

inline void WriteField(ByteWriter& w, uint32_t v) { w.U32(v); }
inline void WriteField(ByteWriter& w, float v) { w.F32(v); }

template <class Fields>
void WriteFields(ByteWriter& w, Fields fields) {
    std::apply([&w](const auto&... f) { (WriteField(w, f), ...); }, fields);
}

template <class Fields>
std::vector<uint8_t> EncodeFields(Fields fields) {
    ByteWriter w;
    WriteFields(w, fields);
    return std::move(w.Bytes());
}

// 16-bit weights (IEEE half precision, Eigen's, rounded to nearest even), padded to 4 bytes.
inline bool ReadHalves(ByteReader& r, size_t n, std::vector<float>& out) {
    if (n > r.Remaining() / 2) return false;
    const auto bytes = r.Bytes(n * 2);
    r.Align4();
    if (!r.Ok()) return false;
    out.resize(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = float(std::bit_cast<Eigen::half>(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8)));
    return std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); });
}

inline void WriteHalves(ByteWriter& w, std::span<const float> values) {
    for (float v : values) {
        const auto h = std::bit_cast<uint16_t>(Eigen::half(v));
        w.U8(uint8_t(h & 0xff));
        w.U8(uint8_t(h >> 8));
    }
    w.Align4();
}

template <class T>
auto EmbeddingFields(T& v) {
    return std::tie(v.hop, v.fftSize, v.melBands, v.inputFrames, v.step);
}
template <class T>
auto EmbeddingLayerFields(T& l) {
    return std::tie(l.inChannels, l.outChannels, l.kernelFrames, l.kernelBands, l.padTop, l.padLeft, l.padBottom,
                    l.padRight, l.parameter);
}
template <class T>
auto SecondStageHeadFields(T& h) {
    return std::tie(h.window, h.hidden);
}
template <class T>
auto SecondStageScalars(T& h) {
    return std::tie(h.outputBias, h.mu, h.sigma, h.gate, h.closed);
}

}  // namespace Kwov::ChunkFields
