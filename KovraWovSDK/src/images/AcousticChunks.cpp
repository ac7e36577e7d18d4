#include "images/ChunkCodec.h"

#include <cmath>
#include <string>

#include "images/ChunkFields.h"
#include "detector/NetworkShape.h"

namespace Kwov {

using namespace ChunkFields;

namespace {

bool DecodeConv(ByteReader& r, ConvLayerWeights& c) {
    ReadFields(r, ConvFields(c));
    if (!r.Ok() || c.inChannels == 0 || c.outChannels == 0 || c.kernel == 0 || c.dilation == 0) return false;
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
    if (v.normRange > 0.0f) w.F32(v.normRange);
    return std::move(w.Bytes());
}

bool DecodeVad(std::span<const uint8_t> p, VadConfig& out) {
    ByteReader r(p);
    VadConfig v;
    ReadFields(r, VadFields(v));
    if (!r.AtEnd()) return false;
    if (v.floorRiseDb < 0.0f || v.floorFall < 0.0f || v.floorFall > 1.0f || v.hangoverFrames > 1000) return false;
    out = v;
    return true;
}

std::vector<uint8_t> EncodeVad(const VadConfig& v) { return EncodeFields(VadFields(v)); }

bool DecodeTrunk(std::span<const uint8_t> p, TrunkWeights& out) {
    ByteReader r(p);
    const uint32_t count = r.U32();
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

bool DecodeDetection(std::span<const uint8_t> p, DetectionConfig& out) {
    ByteReader r(p);
    DetectionConfig v;
    ReadFields(r, DetectionFields(v));
    // holdFrames and enrollMinScore are later, optional fields, present together; userPhraseMin
    // later still, only after them, and userSpeakerMax after it.
    if (!r.AtEnd()) {
        ReadFields(r, DetectionExtraFields(v));
        if (!r.AtEnd()) ReadFields(r, DetectionGateFields(v));
        if (!r.AtEnd()) ReadFields(r, DetectionSpeakerFields(v));
        if (!r.Ok() || !r.AtEnd() || v.holdFrames > 1000 || !std::isfinite(v.enrollMinScore) ||
            !std::isfinite(v.userPhraseMin) || !std::isfinite(v.userSpeakerMax) || !(v.userSpeakerMax > 0.0f))
            return false;
    }
    if (!r.Ok()) return false;
    if (v.smoothingFrames < 1 || v.smoothingFrames > 100 || v.flushTailFrames > 200 || v.refractoryFrames > 100000)
        return false;
    out = v;
    return true;
}

std::vector<uint8_t> EncodeDetection(const DetectionConfig& v) {
    ByteWriter w;
    WriteFields(w, DetectionFields(v));
    const bool speaker = v.userSpeakerMax != DetectionConfig::kNoSpeakerCheck;
    const bool gate = speaker || v.userPhraseMin != DetectionConfig::kNoPhraseGate;
    if (gate || v.holdFrames != 0 || v.enrollMinScore != DetectionConfig::kNoEnrollCheck)
        WriteFields(w, DetectionExtraFields(v));
    if (gate) WriteFields(w, DetectionGateFields(v));
    if (speaker) WriteFields(w, DetectionSpeakerFields(v));
    return std::move(w.Bytes());
}

bool DecodePhrase(std::span<const uint8_t> p, std::string& out) {
    if (p.size() > kMaxPhraseBytes) return false;
    out.assign(p.begin(), p.end());
    return true;
}

std::vector<uint8_t> EncodePhrase(const std::string& v) { return {v.begin(), v.end()}; }

}  // namespace Kwov
