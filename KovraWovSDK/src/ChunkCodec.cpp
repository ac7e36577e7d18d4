/*
 * Turns the payloads of a model image's chunks into engine records and back. A structured payload
 * is read as fixed fields and counts, then the arrays they size, and is refused if it ends early
 * or has bytes left over. Records are built in a local and handed to the caller after the last
 * check, so a refusal leaves the caller's record as it was; DecodeU32 is the exception. Encoders
 * write the same order without checking, so their input must already fit the decoder's bounds.
 * Impostor segments have to be decoded before their evidence, which is checked against them.
 */
#include "ChunkCodec.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <Eigen/Core>
#include <tuple>

#include "ByteReader.h"
#include "ByteWriter.h"
#include "NetworkShape.h"

namespace Kwov {
namespace {

// Images are little-endian, as every processor the engine is built for: the floats are copied
// as they lie and then checked, in loops the compiler vectorises (images of megabytes are
// parsed whenever a process prepares its first session).
bool ReadFloats(ByteReader& r, size_t n, std::vector<float>& out) {
    static_assert(std::endian::native == std::endian::little);
    // Dividing what is left, instead of multiplying n, cannot overflow, and it stops a false count
    // from sizing the vector: with 10 bytes left, n may be at most 2.
    if (n > r.Remaining() / 4) return false;
    const auto bytes = r.Bytes(n * 4);
    if (!r.Ok()) return false;
    out.resize(n);
    // With n 0 the vector's data pointer may be null, which memcpy must not be given even for no
    // bytes.
    if (n > 0) std::memcpy(out.data(), bytes.data(), n * 4);
    // An exponent of all ones means infinity or NaN. Hits are gathered with OR instead of leaving
    // the loop early. By now out is already filled, so callers pass part of a record they can
    // throw away.
    uint32_t nonFinite = 0;
    for (float v : out) nonFinite |= uint32_t((std::bit_cast<uint32_t>(v) & 0x7f800000u) == 0x7f800000u);
    return nonFinite == 0;
}

// The fixed-size fields of each record in payload order: one list serves both directions,
// so an encoder cannot drift from its decoder.
template <class T>
auto ConvFields(T& c) {
    // The tuple holds references: reading through it fills the record itself, and for a const
    // record T becomes const, so the same list can be written from.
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
auto ZNormStatsFields(T& v) {
    return std::tie(v.mu, v.sigma, v.kind, v.count);
}
template <class T>
auto CalibrationFields(T& v) {
    return std::tie(v.dtwMu, v.dtwSigma, v.combMu, v.combSigma, v.dtwWeight, v.detWeight, v.detWindowFrames,
                    v.stepPenalty);
}

// The overload is picked by the field's type, so changing a member between uint32_t and float
// changes how its four bytes are read, with no other edit here.
void ReadField(ByteReader& r, uint32_t& v) { v = r.U32(); }
void ReadField(ByteReader& r, float& v) { v = r.F32(); }

template <class Fields>
void ReadFields(ByteReader& r, Fields fields) {
    // The comma fold runs left to right, which makes the order in the tuple the order in the
    // payload. Nothing is checked here: callers must ask the reader whether it ran out before they
    // trust the values.
    std::apply([&r](auto&... f) { (ReadField(r, f), ...); }, fields);
}

void WriteField(ByteWriter& w, uint32_t v) { w.U32(v); }
void WriteField(ByteWriter& w, float v) { w.F32(v); }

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
bool ReadHalves(ByteReader& r, size_t n, std::vector<float>& out) {
    if (n > r.Remaining() / 2) return false;
    const auto bytes = r.Bytes(n * 2);
    // The padding belongs to the block, so it is consumed here. Three halves take 6 bytes and then
    // 2 of padding.
    r.Align4();
    if (!r.Ok()) return false;
    out.resize(n);
    // Low byte first: the bytes 00 3C give 0x3C00, which is 1.0 in half precision.
    for (size_t i = 0; i < n; ++i)
        out[i] = float(std::bit_cast<Eigen::half>(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8)));
    return std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); });
}

// Narrowing loses precision: 0.1 comes back as about 0.09998. Magnitudes must stay below 65520,
// since from there on the half is an infinity, which ReadHalves refuses.
void WriteHalves(ByteWriter& w, std::span<const float> values) {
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
// The layer's kind is not in this list: it is an enum, so it is stored as a number ahead of these
// fields and range-checked separately.
template <class T>
auto EmbeddingLayerFields(T& l) {
    return std::tie(l.inChannels, l.outChannels, l.kernelFrames, l.kernelBands, l.padTop, l.padLeft, l.padBottom,
                    l.padRight, l.parameter);
}
template <class T>
auto SecondStageHeadFields(T& h) {
    return std::tie(h.window, h.hidden);
}
// These close the payload, after the arrays, while the two sizes in SecondStageHeadFields open it
// because the arrays depend on them.
template <class T>
auto SecondStageScalars(T& h) {
    return std::tie(h.outputBias, h.mu, h.sigma, h.gate, h.closed);
}

bool DecodeConv(ByteReader& r, ConvLayerWeights& c) {
    ReadFields(r, ConvFields(c));
    if (!r.Ok() || c.inChannels == 0 || c.outChannels == 0 || c.kernel == 0 || c.dilation == 0) return false;
    // With these limits a layer has at most 1024 x 1024 x 16 weights, about 16.8 million, so the
    // product below stays far from overflow. ReadFloats then compares it with the bytes really
    // there.
    if (c.inChannels > 1024 || c.outChannels > 1024 || c.kernel > 16 || c.dilation > 1024) return false;
    return ReadFloats(r, size_t(c.outChannels) * c.inChannels * c.kernel, c.weights) &&
           ReadFloats(r, c.outChannels, c.bias);
}

void EncodeConv(ByteWriter& w, const ConvLayerWeights& c) {
    WriteFields(w, ConvFields(c));
    w.F32s(c.weights);
    w.F32s(c.bias);
}

}  // namespace

// Reads the fixed fields, one normStart value per mel band, and then normRange if bytes are left.
// The band count must equal the network's feature count, as the features feed a network of fixed
// width.
bool DecodeFrontEnd(std::span<const uint8_t> p, FrontEndConfig& out) {
    ByteReader r(p);
    FrontEndConfig v;
    ReadFields(r, FrontEndFields(v));
    if (!r.Ok()) return false;
    if (v.sampleRate != 16000 || v.hop < FrontEndBounds::kMinHop || v.hop > FrontEndBounds::kMaxHop ||
        v.window < v.hop || v.window > v.fftSize)
        return false;
    if (v.fftSize < 16 || v.fftSize > 4096 || v.fftSize % 2 != 0) return false;
    if (v.melBands != Shape::kFeatures) return false;
    // ReadField lets a NaN through, so the conditions are written positively and negated: any
    // comparison with NaN is false and the payload is refused. At 16000 samples a second melHighHz
    // may reach 8000.
    if (!(v.melLowHz >= 0.0f && v.melLowHz < v.melHighHz && v.melHighHz <= v.sampleRate / 2.0f)) return false;
    if (!(v.logFloor > 0.0f) || !(v.normTimeConstant >= 1.0f) || !(v.normPriorFrames >= 0.0f)) return false;
    if (!ReadFloats(r, v.melBands, v.normStart)) return false;
    // normRange is a later, optional field.
    if (!r.AtEnd()) {
        v.normRange = r.F32();
        if (!r.Ok() || !r.AtEnd() || !(v.normRange >= 0.0f && v.normRange <= 100.0f)) return false;
    }
    out = std::move(v);
    return true;
}

std::vector<uint8_t> EncodeFrontEnd(const FrontEndConfig& v) {
    ByteWriter w;
    WriteFields(w, FrontEndFields(v));
    w.F32s(v.normStart);
    // A range of 0 is left out, which gives the shorter payload; the decoder then keeps the
    // record's default.
    if (v.normRange > 0.0f) w.F32(v.normRange);
    return std::move(w.Bytes());
}

bool DecodeVad(std::span<const uint8_t> p, VadConfig& out) {
    ByteReader r(p);
    VadConfig v;
    ReadFields(r, VadFields(v));
    // Six fields of four bytes and nothing after them.
    if (!r.AtEnd()) return false;
    if (v.floorRiseDb < 0.0f || v.floorFall < 0.0f || v.floorFall > 1.0f || v.hangoverFrames > 1000) return false;
    out = v;
    return true;
}

std::vector<uint8_t> EncodeVad(const VadConfig& v) { return EncodeFields(VadFields(v)); }

bool DecodeTrunk(std::span<const uint8_t> p, TrunkWeights& out) {
    ByteReader r(p);
    const uint32_t count = r.U32();
    // The count is bounded before it sizes the vector. DecodeConv limits each layer by itself;
    // whether the layers fit together is asked once they are all read.
    if (!r.Ok() || count < 1 || count > Shape::kMaxTrunkLayers) return false;
    TrunkWeights v;
    v.layers.resize(count);
    for (auto& layer : v.layers)
        if (!DecodeConv(r, layer)) return false;
    if (!r.AtEnd() || !TrunkShapeValid(v)) return false;
    out = std::move(v);
    return true;
}

std::vector<uint8_t> EncodeTrunk(const TrunkWeights& v) {
    ByteWriter w;
    w.U32(static_cast<uint32_t>(v.layers.size()));
    for (const auto& layer : v.layers) EncodeConv(w, layer);
    return std::move(w.Bytes());
}

bool DecodeHead(std::span<const uint8_t> p, HeadWeights& out) {
    ByteReader r(p);
    HeadWeights v;
    if (!DecodeConv(r, v.conv)) return false;
    ReadFields(r, LinearShapeFields(v.linear));
    // The shape is checked as soon as the sizes are known, before the linear weights are read.
    // Those are one weight per input and a single bias, so the linear part has one output.
    if (!r.Ok() || !HeadShapeValid(v)) return false;
    if (!ReadFloats(r, v.linear.inputs, v.linear.weights) || !ReadFloats(r, 1, v.linear.bias)) return false;
    if (!r.AtEnd()) return false;
    out = std::move(v);
    return true;
}

std::vector<uint8_t> EncodeHead(const HeadWeights& v) {
    ByteWriter w;
    EncodeConv(w, v.conv);
    WriteFields(w, LinearShapeFields(v.linear));
    w.F32s(v.linear.weights);
    w.F32s(v.linear.bias);
    return std::move(w.Bytes());
}

// A payload has three accepted lengths: 12 bytes for the first three fields, 20 with the next two,
// 24 with the phrase gate as well. Fields that are absent keep the record's defaults.
bool DecodeDetection(std::span<const uint8_t> p, DetectionConfig& out) {
    ByteReader r(p);
    DetectionConfig v;
    ReadFields(r, DetectionFields(v));
    // holdFrames and enrollMinScore are later, optional fields, present together; userPhraseMin
    // later still, only after them.
    if (!r.AtEnd()) {
        ReadFields(r, DetectionExtraFields(v));
        if (!r.AtEnd()) ReadFields(r, DetectionGateFields(v));
        // At 20 bytes userPhraseMin still holds its default, which is tested here too, so that
        // default has to be finite.
        if (!r.Ok() || !r.AtEnd() || v.holdFrames > 1000 || !std::isfinite(v.enrollMinScore) ||
            !std::isfinite(v.userPhraseMin))
            return false;
    }
    // Catches a payload too short for the first three fields when the optional branch was not
    // taken.
    if (!r.Ok()) return false;
    if (v.smoothingFrames < 1 || v.smoothingFrames > 100 || v.flushTailFrames > 200 || v.refractoryFrames > 100000)
        return false;
    out = v;
    return true;
}

std::vector<uint8_t> EncodeDetection(const DetectionConfig& v) {
    ByteWriter w;
    WriteFields(w, DetectionFields(v));
    const bool gate = v.userPhraseMin != DetectionConfig::kNoPhraseGate;
    // The decoder knows the optional fields by position alone. A gate therefore forces the two
    // before it out as well, even at their defaults: with just the gate set, 24 bytes are written.
    if (gate || v.holdFrames != 0 || v.enrollMinScore != DetectionConfig::kNoEnrollCheck)
        WriteFields(w, DetectionExtraFields(v));
    if (gate) WriteFields(w, DetectionGateFields(v));
    return std::move(w.Bytes());
}

// The payload is the text itself, with no length or terminator, so an empty payload is an empty
// phrase. The bytes are not checked for an encoding.
bool DecodePhrase(std::span<const uint8_t> p, std::string& out) {
    if (p.size() > kMaxPhraseBytes) return false;
    out.assign(p.begin(), p.end());
    return true;
}

std::vector<uint8_t> EncodePhrase(const std::string& v) { return {v.begin(), v.end()}; }

bool DecodeZNormStats(std::span<const uint8_t> p, ZNormStats& out) {
    ByteReader r(p);
    ZNormStats v;
    ReadFields(r, ZNormStatsFields(v));
    // Refuses zero, negative and NaN alike.
    if (!r.AtEnd() || !(v.sigma > 0.0f)) return false;
    out = v;
    return true;
}

std::vector<uint8_t> EncodeZNormStats(const ZNormStats& v) { return EncodeFields(ZNormStatsFields(v)); }

// After the count and width, each segment has its frames, encoding and scale, then its values and
// padding. Encoding 0 is floats, 1 is int8 and 2 is int16; the integers are multiplied by the
// scale. The width must equal the caller's bands.
bool DecodeImpostors(std::span<const uint8_t> p, uint32_t bands, std::vector<FeatureSegment>& out) {
    ByteReader r(p);
    const uint32_t count = r.U32();
    const uint32_t dims = r.U32();
    if (!r.Ok() || count < 1 || count > kMaxImpostorSegments || dims != bands) return false;
    std::vector<FeatureSegment> v(count);
    for (auto& seg : v) {
        seg.frames = r.U32();
        const uint32_t encoding = r.U32();
        const float scale = r.F32();
        if (!r.Ok() || seg.frames < 1 || seg.frames > kMaxSegmentFrames) return false;
        const size_t n = size_t(seg.frames) * dims;
        if (encoding == 0) {
            // The scale is present for floats too, but is not applied to them.
            if (!ReadFloats(r, n, seg.values)) return false;
        } else if (encoding == 1 || encoding == 2) {
            const size_t width = encoding == 1 ? 1 : 2;
            auto raw = r.Bytes(n * width);
            if (!r.Ok()) return false;
            seg.values.resize(n);
            for (size_t i = 0; i < n; ++i) {
                // The cast to a signed type restores the sign: the bytes FE FF make 0xFFFE, which
                // is -2, and with a scale of 0.5 the value is -1.
                const int value = width == 1 ? int(int8_t(raw[i]))
                                             : int(int16_t(uint16_t(raw[2 * i]) | uint16_t(raw[2 * i + 1]) << 8));
                seg.values[i] = float(value) * scale;
            }
        } else {
            return false;
        }
        // Integer segments can end off a 4-byte boundary; the next header starts on one.
        r.Align4();
    }
    if (!r.AtEnd()) return false;
    out = std::move(v);
    return true;
}

std::vector<uint8_t> EncodeImpostors(const std::vector<FeatureSegment>& v, uint32_t bands, uint32_t encoding) {
    ByteWriter w;
    w.U32(static_cast<uint32_t>(v.size()));
    w.U32(bands);
    for (const auto& seg : v) {
        w.U32(seg.frames);
        // Only int8 is quantised; any other encoding is written as f32 and labelled 0.
        const bool int8 = encoding == 1;
        w.U32(int8 ? 1 : 0);
        if (int8) {
            float peak = 0.0f;
            for (float x : seg.values) peak = std::max(peak, std::fabs(x));
            // The largest magnitude maps to 127. A peak of 254 gives a scale of 2, so 5 becomes
            // 2.5, is rounded away from zero to 3 and decodes as 6. A segment of zeros takes scale
            // 1 to avoid dividing by 0.
            const float scale = peak > 0.0f ? peak / 127.0f : 1.0f;
            w.F32(scale);
            for (float x : seg.values) {
                const long q = std::lround(x / scale);
                w.U8(uint8_t(int8_t(std::clamp(q, -127L, 127L))));
            }
        } else {
            // Keeps the segment header the same length in both encodings.
            w.F32(1.0f);
            w.F32s(seg.values);
        }
        w.Align4();
    }
    return std::move(w.Bytes());
}

namespace {
// The largest int16, so that -1 and 1 map to -32767 and 32767 and zero stays exact.
constexpr float kEvidenceSteps = 32767.0f;
}

// Gives a component the value it would have after being written by EncodeImpostorEvidence and read
// back, so evidence computed in memory can equal evidence from an image. For 0.5 the step is
// 16383.5, rounded to 16384, and the result about 0.500015.
float EvidenceComponent(float value) {
    const long step = std::lround(std::clamp(value, -1.0f, 1.0f) * kEvidenceSteps);
    return float(step) / kEvidenceSteps;
}

// Evidence goes with the given impostors by position: the number of sequences and the frames of
// each must match. The checksum is handed back, not compared, so it is the caller who decides
// whether it belongs to the acoustic model in use.
bool DecodeImpostorEvidence(std::span<const uint8_t> p, const std::vector<FeatureSegment>& impostors,
                            uint32_t& acousticCrc, uint32_t& dimsOut, std::vector<EvidenceSequence>& out) {
    ByteReader r(p);
    const uint32_t crc = r.U32();
    const uint32_t count = r.U32();
    const uint32_t dims = r.U32();
    if (!r.Ok() || count != impostors.size() || !WidthValid(dims)) return false;
    std::vector<EvidenceSequence> v(count);
    for (uint32_t s = 0; s < count; ++s) {
        const uint32_t frames = r.U32();
        if (!r.Ok() || frames != impostors[s].frames) return false;
        const size_t n = size_t(frames) * dims;
        const auto raw = r.Bytes(n * 2);
        if (!r.Ok()) return false;
        v[s].unit.resize(n);
        for (size_t i = 0; i < n; ++i)
            v[s].unit[i] = float(int16_t(uint16_t(raw[2 * i]) | uint16_t(raw[2 * i + 1]) << 8)) / kEvidenceSteps;
        r.Align4();
        // One float per frame, after the padding that an odd number of 16-bit components needs.
        if (!ReadFloats(r, frames, v[s].zDet)) return false;
    }
    if (!r.AtEnd()) return false;
    acousticCrc = crc;
    dimsOut = dims;
    out = std::move(v);
    return true;
}

std::vector<uint8_t> EncodeImpostorEvidence(uint32_t acousticCrc, uint32_t dims,
                                            const std::vector<EvidenceSequence>& v) {
    ByteWriter w;
    w.U32(acousticCrc);
    w.U32(static_cast<uint32_t>(v.size()));
    w.U32(dims);
    for (const auto& seq : v) {
        // The frame count comes from zDet, so unit must hold exactly that many frames times dims
        // values, or the reader loses its place.
        w.U32(static_cast<uint32_t>(seq.zDet.size()));
        for (float x : seq.unit) {
            // Going through int16_t gives two's complement: -1 becomes -32767, or 0x8001, written
            // as 01 80.
            const auto step =
                static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * kEvidenceSteps)));
            w.U8(uint8_t(step));
            w.U8(uint8_t(step >> 8));
        }
        w.Align4();
        w.F32s(seq.zDet);
    }
    return std::move(w.Bytes());
}

bool DecodeU32(std::span<const uint8_t> p, uint32_t& out) {
    ByteReader r(p);
    // Written before the length is known to be right, so on false the caller must ignore the
    // value.
    out = r.U32();
    return r.AtEnd();
}

std::vector<uint8_t> EncodeU32(uint32_t v) {
    ByteWriter w;
    w.U32(v);
    return std::move(w.Bytes());
}

// Templates share one width but each has its own number of frames, stored ahead of its values.
bool DecodeTemplates(std::span<const uint8_t> p, UserTemplates& out) {
    ByteReader r(p);
    const uint32_t count = r.U32();
    UserTemplates v;
    v.dims = r.U32();
    if (!r.Ok() || count < 1 || count > kMaxTemplates || !WidthValid(v.dims)) return false;
    v.templates.resize(count);
    for (auto& t : v.templates) {
        const uint32_t frames = r.U32();
        if (!r.Ok() || frames < 1 || frames > kMaxTemplateFrames) return false;
        if (!ReadFloats(r, size_t(frames) * v.dims, t)) return false;
    }
    if (!r.AtEnd()) return false;
    out = std::move(v);
    return true;
}

std::vector<uint8_t> EncodeTemplates(const UserTemplates& v) {
    ByteWriter w;
    w.U32(static_cast<uint32_t>(v.templates.size()));
    w.U32(v.dims);
    for (const auto& t : v.templates) {
        // The frames are derived from the flat array, so dims must not be 0 and must divide the
        // size: 130 values at width 65 are 2 frames.
        w.U32(static_cast<uint32_t>(t.size() / v.dims));
        w.F32s(t);
    }
    return std::move(w.Bytes());
}

bool DecodeCalibration(std::span<const uint8_t> p, UserCalibration& out) {
    ByteReader r(p);
    UserCalibration v;
    ReadFields(r, CalibrationFields(v));
    const uint32_t takes = r.U32();
    // The number of takes is bounded before it sizes the scores, and may be 0. Both sigmas must be
    // above 0, which also keeps out NaN.
    if (!r.Ok() || !(v.dtwSigma > 0.0f) || !(v.combSigma > 0.0f) || takes > kMaxTemplates) return false;
    if (v.detWindowFrames < 1 || v.detWindowFrames > 1000 || v.stepPenalty < 0.0f) return false;
    if (!ReadFloats(r, takes, v.looScores)) return false;
    const uint32_t centerDims = r.U32();
    // A width of 0 is allowed and means the calibration has no center; any other must be a valid
    // evidence width.
    if (!r.Ok() || (centerDims != 0 && !WidthValid(centerDims))) return false;
    if (!ReadFloats(r, centerDims, v.center) || !r.AtEnd()) return false;
    out = std::move(v);
    return true;
}

std::vector<uint8_t> EncodeCalibration(const UserCalibration& v) {
    ByteWriter w;
    WriteFields(w, CalibrationFields(v));
    w.U32(static_cast<uint32_t>(v.looScores.size()));
    w.F32s(v.looScores);
    w.U32(static_cast<uint32_t>(v.center.size()));
    w.F32s(v.center);
    return std::move(w.Bytes());
}

namespace {

// Weights stored [outer][middle][inner] in an image and [inner][middle][outer] in the engine,
// which multiplies them column by column with outer contiguous: from the image's order to the
// engine's (toEngine), or back. A convolution's weights are [out][in][kernelFrames·kernelBands],
// the head's [hidden][dims][window].
std::vector<float> OuterAndInnerSwapped(const std::vector<float>& from, size_t outer, size_t middle, size_t inner,
                                        bool toEngine) {
    // The input must hold outer x middle x inner values, as the loops index it by those sizes.
    std::vector<float> to(from.size());
    for (size_t o = 0; o < outer; ++o)
        for (size_t m = 0; m < middle; ++m)
            for (size_t i = 0; i < inner; ++i) {
                // Both directions walk the same pairs of places, so one undoes the other. With
                // outer 2, middle 1 and inner 3, the element o=1, i=0 is at 3 in the image and at
                // 1 in the engine.
                const size_t stored = (o * middle + m) * inner + i, engine = (i * middle + m) * outer + o;
                to[toEngine ? engine : stored] = from[toEngine ? stored : engine];
            }
    return to;
}

std::vector<float> ConvWeightsReordered(const EmbeddingLayer& l, const std::vector<float>& from, bool toEngine) {
    // Frames and bands of the kernel count as one inner index, so their order among themselves is
    // kept.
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
    // The matrix has a row or column for each of the fftSize / 2 + 1 bins of a real transform: an
    // fftSize of 512 and 32 bands would make 257 x 32 = 8224 floats.
    if (!ReadFloats(r, v.fftSize, v.window) || !ReadFloats(r, size_t(v.fftSize / 2 + 1) * v.melBands, v.melMatrix) ||
        !ReadFloats(r, v.melBands, v.bandFloor))
        return false;
    v.layers.resize(layers);
    for (EmbeddingLayer& l : v.layers) {
        const uint32_t kind = r.U32();
        ReadFields(r, EmbeddingLayerFields(l));
        // Checked as a number before the cast. A kind placed after MaxPool in the enum would need
        // this limit raised.
        if (!r.Ok() || kind > uint32_t(EmbeddingLayerKind::MaxPool)) return false;
        l.kind = EmbeddingLayerKind(kind);
        // Other kinds have no weights in the payload, so the next layer follows their fields
        // directly. The limits below matter here because they bound the product that sizes the
        // weights.
        if (l.kind != EmbeddingLayerKind::Conv) continue;
        if (l.inChannels > EmbeddingBounds::kMaxChannels || l.outChannels > EmbeddingBounds::kMaxChannels ||
            l.kernelFrames > EmbeddingBounds::kMaxKernel || l.kernelBands > EmbeddingBounds::kMaxKernel)
            return false;
        std::vector<float> stored;
        if (!ReadHalves(r, size_t(l.outChannels) * l.inChannels * l.kernelFrames * l.kernelBands, stored) ||
            !ReadFloats(r, l.outChannels, l.bias))
            return false;
        l.weights = ConvWeightsReordered(l, stored, true);
    }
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
        // Back to the image's order before narrowing. Weights that came from an image are exact
        // halves already, so writing them again loses nothing.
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
    // The embedding's width is stored although it is a constant, so a head made for another width
    // is refused instead of being read out of step.
    if (!r.Ok() || dims != kSpeechEmbeddingDims || v.window < 1 || v.window > SecondStageBounds::kMaxWindow ||
        v.hidden < 1 || v.hidden > SecondStageBounds::kMaxHidden)
        return false;
    const size_t h = v.hidden;
    std::vector<float> stored;
    // Just the convolution is stored as halves; the rest are floats. This sequence of arrays is
    // the format and has to match the list in EncodeSecondStageHead.
    if (!ReadHalves(r, h * dims * v.window, stored) || !ReadFloats(r, h, v.convBias) ||
        !ReadFloats(r, h, v.norm1Gain) || !ReadFloats(r, h, v.norm1Offset) || !ReadFloats(r, h * h, v.linear) ||
        !ReadFloats(r, h, v.linearBias) || !ReadFloats(r, h, v.norm2Gain) || !ReadFloats(r, h, v.norm2Offset) ||
        !ReadFloats(r, h, v.output))
        return false;
    // Needs window and hidden, which were set and bounded above. Validate must see the finished
    // record, so it comes after this and the closing scalars.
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
    // The arrays carry no lengths of their own: each must have the size that hidden implies, with
    // hidden x hidden for linear and hidden for the others.
    for (const auto* values :
         {&v.convBias, &v.norm1Gain, &v.norm1Offset, &v.linear, &v.linearBias, &v.norm2Gain, &v.norm2Offset, &v.output})
        w.F32s(*values);
    WriteFields(w, SecondStageScalars(v));
    return std::move(w.Bytes());
}

}  // namespace Kwov
