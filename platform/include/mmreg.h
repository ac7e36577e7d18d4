#pragma once
#include "platform/WaveFormat.h"
