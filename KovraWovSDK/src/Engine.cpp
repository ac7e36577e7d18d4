#include "Engine.h"

#include <cstring>

#include "Diagnostics.h"
#include "ImageFrame.h"
#include "ImpostorEvidence.h"

namespace kwov {

Engine& Engine::Instance() {
    static Engine engine;
    return engine;
}

Status Engine::SetAttribute(int32_t id, const char* value) {
    if (value == nullptr) return InvalidArgument;
    if (id == 13) {
        int32_t level = 0;
        if (!ParseDecimal(value, level)) return InvalidArgument;
        SetDiagnosticsLevel(level);
        return Ok;
    }
    if (id == 19) {
        std::vector<std::string> ignored;
        if (!ParseConstraints(value, constraints_, ignored)) {
            Diag(1, "firmware constraints rejected: %s", value);
            return InvalidArgument;
        }
        for (const auto& key : ignored) Diag(3, "firmware constraint ignored: %s", key.c_str());
        return Ok;
    }
    return InvalidArgument;
}

namespace {

// True when the image is byte for byte the one accepted last time (reads no more than that).
bool SameAsAccepted(const void* image, const std::vector<uint8_t>& accepted) {
    if (accepted.empty()) return false;
    return DeclaredSize(image) == accepted.size() && std::memcmp(image, accepted.data(), accepted.size()) == 0;
}

std::vector<uint8_t> CopyOf(const void* image) {
    const auto* bytes = static_cast<const uint8_t*>(image);
    return {bytes, bytes + DeclaredSize(image)};
}

}  // namespace

Status Engine::SetBinAttribute(int32_t id, const void* image) {
    if (image == nullptr) return InvalidArgument;
    if (id == 1) {
        if (SameAsAccepted(image, acousticImage_)) return Ok;
        auto model = std::make_shared<AcousticModel>();
        if (const Status s = ParseAcousticModel(image, *model); s != Ok) {
            Diag(1, "acoustic model rejected (status %d)", s);
            return s;
        }
        acoustic_ = std::move(model);
        acousticImage_ = CopyOf(image);
        return Ok;
    }
    if (id == 2) {
        if (SameAsAccepted(image, znormImage_)) return Ok;
        auto model = std::make_shared<ZNormPopulation>();
        if (const Status s = ParseZNormPopulation(image, *model); s != Ok) {
            Diag(1, "ZNorm population rejected (status %d)", s);
            return s;
        }
        znorm_ = std::move(model);
        znormImage_ = CopyOf(image);
        return Ok;
    }
    return InvalidArgument;
}

Status Engine::CreateSession(uint32_t* handle) {
    if (handle == nullptr) return InvalidArgument;
    if (sessions_.size() >= kMaxSessions) return NoResources;
    while (nextHandle_ == 0 || sessions_.count(nextHandle_) != 0) ++nextHandle_;
    const uint32_t h = nextHandle_++;
    sessions_.emplace(h, std::make_unique<Session>());
    *handle = h;
    return Ok;
}

Status Engine::DestroySession(uint32_t handle) { return sessions_.erase(handle) != 0 ? Ok : UnknownSession; }

Session* Engine::Find(uint32_t handle) {
    auto it = sessions_.find(handle);
    return it == sessions_.end() ? nullptr : it->second.get();
}

std::shared_ptr<const std::vector<EvidenceSequence>> Engine::ImpostorEvidence(
    const std::shared_ptr<const AcousticModel>& acoustic, const std::shared_ptr<const ZNormPopulation>& znorm) {
    if (!acoustic || !znorm) return nullptr;
    if (auto stored = StoredEvidence(acoustic, znorm)) return stored;
    if (cachedEvidence_ && cachedAcoustic_ == acoustic && cachedZNorm_ == znorm) return cachedEvidence_;
    cachedEvidence_ = std::make_shared<const std::vector<EvidenceSequence>>(ComputeEvidence(*acoustic, *znorm));
    cachedAcoustic_ = acoustic;
    cachedZNorm_ = znorm;
    return cachedEvidence_;
}

}  // namespace kwov
