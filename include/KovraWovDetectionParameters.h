#pragma once

#include <cstdint>

// Detection thresholds of one language. KPD thresholds are in units of 1/256 of an engine score.
struct KOVRA_WOV_DETECTION_PARAMETERS {
    int32_t PredefinedKpdThreshold;
    int32_t UserDefinedKpdThreshold;
    uint32_t QualityThreshold;
};
static_assert(sizeof(KOVRA_WOV_DETECTION_PARAMETERS) == 12);
