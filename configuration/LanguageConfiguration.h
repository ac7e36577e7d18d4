#pragma once

#include <cstdint>
#include <string>

// One language of the configuration: its four model file names and three thresholds
// (KPD thresholds in units of 1/256).
struct LanguageConfiguration {
    std::string keyphraseModel;
    std::string acousticModel;
    std::string znormPopulation;
    std::string fwBlob;
    int32_t qualityThreshold = 0;
    int32_t preDefinedKpdSensitivity = 0;
    int32_t userDefinedKpdSensitivity = 0;
};
