/*
 * Converts float samples eight at a time with SSE2 and leaves the remainder to the shared scalar
 * loop. Its results must match the wider builds, since the processor decides which one runs.
 */
#include <emmintrin.h>

#include <cstring>

#include "formats/EngineSample.h"
#include "formats/sample-builds/Builds.h"

namespace KovraFormats::SampleBuilds::Baseline {
#include "formats/sample-builds/ConversionLoop.h"

// Four samples by the rule in ConversionLoop.h.
static inline __m128i Convert4(const uint8_t* floatBytes) {
    const __m128 fullScale = _mm_set1_ps(32767.0f);
    const __m128 x = _mm_loadu_ps(reinterpret_cast<const float*>(floatBytes));
    const __m128 scaled = _mm_and_ps(_mm_mul_ps(x, fullScale), _mm_cmpord_ps(x, x));
    // The clamp keeps every value within 16 bits, so the saturating pack later never alters one.
    const __m128 bounded = _mm_max_ps(_mm_min_ps(scaled, fullScale), _mm_sub_ps(_mm_setzero_ps(), fullScale));
    // A half carrying the value's own sign, so that truncation rounds both signs symmetrically.
    const __m128 half = _mm_or_ps(_mm_and_ps(bounded, _mm_set1_ps(-0.0f)), _mm_set1_ps(0.5f));
    return _mm_cvttps_epi32(_mm_add_ps(bounded, half));
}

void FloatBytesToEngineSamples(const uint8_t* floatBytes, size_t count, int16_t* samples) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i low = Convert4(floatBytes + i * sizeof(float));
        const __m128i high = Convert4(floatBytes + (i + 4) * sizeof(float));
        // A 128-bit pack keeps low before high, so no reordering is needed here.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + i), _mm_packs_epi32(low, high));
    }
    ConvertRemaining(floatBytes, i, count, samples);
}

}  // namespace KovraFormats::SampleBuilds::Baseline
