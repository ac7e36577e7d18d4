#include "host/Capture.h"
#include "host/KwdError.h"

// Builds without a capture library: listen says so.

namespace Kwd {

std::unique_ptr<FrameSource> OpenCapture(const std::string&, const std::atomic<bool>&, bool) {
    throw KwdError(ExitEnvironment, "this kwd was built without audio capture (PortAudio was not found)");
}

std::vector<CaptureDevice> ListCaptureDevices(bool) {
    throw KwdError(ExitEnvironment, "this kwd was built without audio capture (PortAudio was not found)");
}

std::string CaptureDeviceName() { return ""; }

}  // namespace Kwd
