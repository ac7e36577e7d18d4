/*
 * Converts float samples sixteen at a time with AVX2, as two registers of eight packed into one,
 * and passes what is left to the shared scalar loop. Loads and stores are unaligned, so neither
 * buffer needs alignment.
 */
#include <immintrin.h>

#include <cstring>

#include "formats/EngineSample.h"
#include "formats/sample-builds/Builds.h"

namespace KovraFormats::SampleBuilds::Avx2 {
#include "formats/sample-builds/ConversionLoop.h"

// Eight samples by the rule in ConversionLoop.h.
static inline __m256i Convert8(const uint8_t* floatBytes) {
    const __m256 fullScale = _mm256_set1_ps(32767.0f);
    const __m256 x = _mm256_loadu_ps(reinterpret_cast<const float*>(floatBytes));
    // The ordered comparison is all ones except where x is NaN, so the AND turns NaN into 0 before
    // the clamp sees it.
    const __m256 scaled = _mm256_and_ps(_mm256_mul_ps(x, fullScale), _mm256_cmp_ps(x, x, _CMP_ORD_Q));
    const __m256 bounded = _mm256_max_ps(_mm256_min_ps(scaled, fullScale), _mm256_set1_ps(-32767.0f));
    // Takes the sign bit of each value for its half, so truncation rounds away from zero: 0.5
    // scales to 16383.5 and gives 16384, -0.5 gives -16384.
    const __m256 half = _mm256_or_ps(_mm256_and_ps(bounded, _mm256_set1_ps(-0.0f)), _mm256_set1_ps(0.5f));
    return _mm256_cvttps_epi32(_mm256_add_ps(bounded, half));
}

void FloatBytesToEngineSamples(const uint8_t* floatBytes, size_t count, int16_t* samples) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i low = Convert8(floatBytes + i * sizeof(float));
        const __m256i high = Convert8(floatBytes + (i + 8) * sizeof(float));
        // The pack interleaves the two registers' halves; the permutation puts them in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), 0xd8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(samples + i), packed);
    }
    ConvertRemaining(floatBytes, i, count, samples);
}

}  // namespace KovraFormats::SampleBuilds::Avx2
