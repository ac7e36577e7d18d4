/*
 * Media Foundation start-up and shutdown as stubs that simply succeed.
 */
#include "platform/MediaFoundation.h"

extern "C" {

HRESULT WINAPI MFStartup(ULONG, DWORD) { return S_OK; }

HRESULT WINAPI MFShutdown() { return S_OK; }
}
