#pragma once

// An engine session the wrapper opened. The paths that end it destroy it themselves, with or
// without the close line, in the order the wrapper's steps say; on any other way out (an
// exception from a log call or an allocation) the destructor does, so no session outlives
// the operation.

#include <cstdint>

#include "engine/KovraWovSDK.h"

class OwnedSession {
public:
    OwnedSession() = default;
    ~OwnedSession() { Destroy(); }
    OwnedSession(const OwnedSession&) = delete;
    OwnedSession& operator=(const OwnedSession&) = delete;

    // For the calls that write the handle or take its address.
    uint32_t* Address() { return &handle; }
    uint32_t Get() const { return handle; }

    // Destroys the session, without the close line, once.
    void Destroy() {
        if (handle != 0) {
            KWoVDestroySession(handle);
            handle = 0;
        }
    }
    // The session was destroyed by CloseSession.
    void Forget() { handle = 0; }

private:
    uint32_t handle = 0;
};
