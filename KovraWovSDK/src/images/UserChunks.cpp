/*
 * Turns the payloads of the user-model chunks into structures and back. Each decoder of a
 * structure fills a local value, checks its ranges and that the payload ends exactly where the
 * fields do, and only then moves it into the caller's object, so a refused payload leaves that
 * object as it was. The encoders write the same fields in the same order but check nothing, so a
 * value outside the decoders' limits is written and then refused on reading.
 */
#include "images/ChunkCodec.h"

#include <algorithm>
#include <cmath>

#include "images/ChunkFields.h"
#include "users/SpeakerProfile.h"
#include "detector/NetworkShape.h"

namespace Kwov {

using namespace ChunkFields;

// Unlike the structure decoders, this assigns out even when it returns false, so the result must
// be tested before the value is used.
bool DecodeU32(std::span<const uint8_t> p, uint32_t& out) {
    ByteReader r(p);
    out = r.U32();
    return r.AtEnd();
}

std::vector<uint8_t> EncodeU32(uint32_t v) {
    ByteWriter w;
    w.U32(v);
    return std::move(w.Bytes());
}

bool DecodeTemplates(std::span<const uint8_t> p, UserTemplates& out) {
    ByteReader r(p);
    const uint32_t count = r.U32();
    UserTemplates v;
    v.dims = r.U32();
    // The count is bounded before the resize below, so a damaged payload cannot ask for a huge
    // allocation.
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
        // The frame count is derived, not stored in the structure: 960 floats at a width of 96
        // make 10 frames. The width must therefore not be zero, and each template must hold whole
        // frames.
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
    // Written as !(x > 0) so that a NaN sigma is refused too; x <= 0 would let it through.
    if (!r.Ok() || !(v.dtwSigma > 0.0f) || !(v.combSigma > 0.0f) || takes > kMaxTemplates) return false;
    if (v.detWindowFrames < 1 || v.detWindowFrames > 1000 || v.stepPenalty < 0.0f) return false;
    if (!ReadFloats(r, takes, v.looScores)) return false;
    const uint32_t centerDims = r.U32();
    // A width of 0 is allowed and means that no center is stored.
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

bool DecodeSpeakerScales(std::span<const uint8_t> p, std::vector<float>& out) {
    ByteReader r(p);
    std::vector<float> v;
    if (!ReadFloats(r, SpeakerShape::kDims, v) || !r.AtEnd()) return false;
    // One zero, negative or NaN scale refuses the whole chunk.
    if (!std::all_of(v.begin(), v.end(), [](float s) { return s > 0.0f; })) return false;
    out = std::move(v);
    return true;
}

std::vector<uint8_t> EncodeSpeakerScales(const std::vector<float>& v) {
    ByteWriter w;
    w.F32s(v);
    return std::move(w.Bytes());
}

bool DecodeSpeaker(std::span<const uint8_t> p, UserSpeaker& out) {
    ByteReader r(p);
    UserSpeaker v;
    const uint32_t dims = r.U32();
    v.maxDistance = r.F32();
    // Infinity passes the test against zero, hence the separate finiteness check.
    if (!r.Ok() || dims != SpeakerShape::kDims || !std::isfinite(v.maxDistance) || !(v.maxDistance > 0.0f))
        return false;
    if (!ReadFloats(r, dims, v.reference) || !ReadFloats(r, dims, v.scales) || !r.AtEnd()) return false;
    if (!std::all_of(v.scales.begin(), v.scales.end(), [](float s) { return s > 0.0f; })) return false;
    out = std::move(v);
    return true;
}

std::vector<uint8_t> EncodeSpeaker(const UserSpeaker& v) {
    ByteWriter w;
    // This one count serves both vectors, so scales must be as long as reference.
    w.U32(static_cast<uint32_t>(v.reference.size()));
    w.F32(v.maxDistance);
    w.F32s(v.reference);
    w.F32s(v.scales);
    return std::move(w.Bytes());
}

}  // namespace Kwov
