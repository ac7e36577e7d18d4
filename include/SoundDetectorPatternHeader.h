#pragma once

#include <windows.h>

// Leading header of the blocks exchanged with the hardware detector: the block's whole size,
// then the pattern type. Defined here because the platform headers we build with lack it.
#if !defined(KOVRA_PLATFORM_HAS_SOUNDDETECTOR_PATTERNHEADER)
struct SOUNDDETECTOR_PATTERNHEADER {
    ULONG Size;
    GUID PatternType;
};
#endif
static_assert(sizeof(SOUNDDETECTOR_PATTERNHEADER) == 20);
