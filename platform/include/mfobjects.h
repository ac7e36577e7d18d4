#pragma once
#include "platform/MediaAttributes.h"
#include "platform/MediaType.h"
#include "platform/MediaBuffer.h"
#include "platform/MediaFoundation.h"
