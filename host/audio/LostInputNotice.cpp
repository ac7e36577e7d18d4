#include <atomic>
#include <cstdio>

#include "host/audio/Capture.h"

namespace Kwd {

void NoteLostInput() {
    static std::atomic<bool> told{false};
    if (!told.exchange(true)) {
        std::fprintf(stderr,
                     "kwd: the input device dropped some audio (the machine was too busy to read it); "
                     "a phrase spoken then may be missed\n");
    }
}

}  // namespace Kwd
