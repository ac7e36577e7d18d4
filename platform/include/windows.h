#pragma once
// Stand-in for the Windows API used by this library on Linux.
#include "platform/WindowsTypes.h"
#include "platform/ErrorCodes.h"
#include "platform/Registry.h"
#include "objbase.h"
