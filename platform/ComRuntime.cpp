/*
 * COM start-up and shutdown as stubs that keep no state.
 */
#include "platform/ComRuntime.h"

extern "C" {

HRESULT WINAPI CoInitializeEx(LPVOID, DWORD) { return S_OK; }

void WINAPI CoUninitialize() {}
}
