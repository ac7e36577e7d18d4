/*
 * Converts scores to 1/256 units, unbounded or fitted to 16 bits.
 */
#include "formats/ScoreUnits.h"

#include <cmath>

namespace KovraFormats {

double ScoreToUnits(double score) {
    const double scaled = score * kUnitsPerScore;
    return std::trunc(score > 0.0 ? scaled + 0.5 : scaled - 0.5);
}

uint16_t ScoreToFirmwareUnits(float score) {
    if (std::isnan(score)) {
        return 0;
    }
    const double units = ScoreToUnits(static_cast<double>(score));
    if (units <= 0.0) {
        return 0;
    }
    // Bounded before the cast, which is undefined out of range: 300.0 gives 76800 units, stored as
    // 65535.
    if (units >= 65535.0) {
        return 65535;
    }
    return static_cast<uint16_t>(units);
}

}  // namespace KovraFormats
