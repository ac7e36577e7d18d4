/*
 * Reads and writes the chunks of the impostor population: score statistics, feature segments and
 * the evidence computed from those segments. The decoders check counts and sizes before allocating
 * by them, require the chunk to end exactly where the data does, and touch their outputs only
 * after that. Evidence depends on the segments, whose number and lengths it must match, so they
 * are decoded first.
 */
#include "ChunkCodec.h"

#include <algorithm>
#include <cmath>

#include "ChunkFields.h"
#include "NetworkShape.h"

namespace Kwov {

using namespace ChunkFields;

bool DecodeZNormStats(std::span<const uint8_t> p, ZNormStats& out) {
    ByteReader r(p);
    ZNormStats v;
    ReadFields(r, ZNormStatsFields(v));
    // Written as a negated comparison so that a NaN sigma is refused along with zero and negative
    // ones.
    if (!r.AtEnd() || !(v.sigma > 0.0f)) return false;
    out = v;
    return true;
}

std::vector<uint8_t> EncodeZNormStats(const ZNormStats& v) { return EncodeFields(ZNormStatsFields(v)); }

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
        // Widened to size_t before multiplying, so the product is not cut to 32 bits.
        const size_t n = size_t(seg.frames) * dims;
        if (encoding == 0) {
            // The scale read above applies to the integer encodings only; floats are taken as they
            // stand.
            if (!ReadFloats(r, n, seg.values)) return false;
        } else if (encoding == 1 || encoding == 2) {
            const size_t width = encoding == 1 ? 1 : 2;
            auto raw = r.Bytes(n * width);
            if (!r.Ok()) return false;
            seg.values.resize(n);
            for (size_t i = 0; i < n; ++i) {
                // Low byte first, then sign: bytes FE FF give 0xFFFE, which is -2.
                const int value = width == 1 ? int(int8_t(raw[i]))
                                             : int(int16_t(uint16_t(raw[2 * i]) | uint16_t(raw[2 * i + 1]) << 8));
                seg.values[i] = float(value) * scale;
            }
        } else {
            return false;
        }
        r.Align4();
    }
    if (!r.AtEnd()) return false;
    out = std::move(v);
    return true;
}

// The values of a segment must number frames times bands; this is not checked here, and the
// decoder sizes its read by that product.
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
            // The loudest value maps to 127: a peak of 2.54 gives scale 0.02, so 1.0 is stored as
            // 50. A segment of zeros takes scale 1, which avoids dividing by zero.
            const float scale = peak > 0.0f ? peak / 127.0f : 1.0f;
            w.F32(scale);
            for (float x : seg.values) {
                const long q = std::lround(x / scale);
                w.U8(uint8_t(int8_t(std::clamp(q, -127L, 127L))));
            }
        } else {
            w.F32(1.0f);
            w.F32s(seg.values);
        }
        w.Align4();
    }
    return std::move(w.Bytes());
}

namespace {
constexpr float kEvidenceSteps = 32767.0f;
}

// Gives the value a component has after being encoded and decoded: 0.5 becomes step 16384, which
// reads back as about 0.500015.
float EvidenceComponent(float value) {
    const long step = std::lround(std::clamp(value, -1.0f, 1.0f) * kEvidenceSteps);
    return float(step) / kEvidenceSteps;
}

bool DecodeImpostorEvidence(std::span<const uint8_t> p, const std::vector<FeatureSegment>& impostors,
                            uint32_t& acousticCrc, uint32_t& dimsOut, std::vector<EvidenceSequence>& out) {
    ByteReader r(p);
    const uint32_t crc = r.U32();
    const uint32_t count = r.U32();
    const uint32_t dims = r.U32();
    // Tying count to the impostors also bounds the allocation below.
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
        // The frame count comes from zDet, which holds one score per frame; unit must hold dims
        // values for each of them.
        w.U32(static_cast<uint32_t>(seq.zDet.size()));
        for (float x : seq.unit) {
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

}  // namespace Kwov
