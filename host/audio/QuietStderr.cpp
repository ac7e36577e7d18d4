#include "host/audio/QuietStderr.h"

#include <unistd.h>

namespace Kwd {

QuietStderr::QuietStderr(bool passThrough) : passThrough(passThrough) {
    std::fflush(stderr);
    held = std::tmpfile();
    if (held == nullptr) {
        return;
    }
    saved = dup(STDERR_FILENO);
    if (saved < 0 || dup2(fileno(held), STDERR_FILENO) < 0) {
        // Nothing could be held back: standard error stays as it was.
        if (saved >= 0) {
            close(saved);
            saved = -1;
        }
        std::fclose(held);
        held = nullptr;
    }
}

QuietStderr::~QuietStderr() {
    if (held == nullptr) {
        return;
    }
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    if (passThrough) {
        std::rewind(held);
        char block[4096];
        for (size_t got; (got = std::fread(block, 1, sizeof block, held)) > 0;) {
            std::fwrite(block, 1, got, stderr);
        }
    }
    std::fclose(held);
}

}  // namespace Kwd
