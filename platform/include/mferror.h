#pragma once
// Media Foundation result codes, in the header where Windows declares them.
#include "platform/MediaAttributes.h"
