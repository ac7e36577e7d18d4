#pragma once
// The COM task allocator: memory handed between the library and its host.

#include "platform/WindowsTypes.h"

extern "C" {
LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb);               // cb == 0 still gives a unique pointer
LPVOID WINAPI CoTaskMemRealloc(LPVOID pv, SIZE_T cb);  // pv == nullptr allocates
void WINAPI CoTaskMemFree(LPVOID pv);                  // nullptr is ignored
}
