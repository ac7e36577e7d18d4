#pragma once
// Wine's stand-ins differ from Windows in a few corners (see the tests that ask); those checks are
// left out there, so that the same tests hold on Linux, Windows and Wine.

#ifdef _WIN32
#include <windows.h>
#endif

namespace PlatformTest {

inline bool RunningUnderWine() {
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

}  // namespace PlatformTest
