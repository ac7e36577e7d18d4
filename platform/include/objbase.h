#pragma once
#include "platform/WindowsTypes.h"
#include "platform/ErrorCodes.h"
#include "platform/Unknown.h"
#include "platform/Stream.h"
#include "platform/TaskAllocator.h"
#include "platform/ComRuntime.h"
