#pragma once

// How many engine sessions can be opened now, counted by opening them and closing them all
// again: a check that nothing left one open.

#include <cstdint>
#include <vector>

#include "engine/KovraWovSDK.h"

// The engine's number of simultaneous sessions.
constexpr int kEngineSessionLimit = 64;

inline int FreeEngineSessions() {
    std::vector<uint32_t> opened;
    uint32_t session = 0;
    while (opened.size() <= kEngineSessionLimit && KWoVInitSession(&session) == 0) {
        opened.push_back(session);
    }
    for (uint32_t handle : opened) {
        KWoVDestroySession(handle);
    }
    return static_cast<int>(opened.size());
}
