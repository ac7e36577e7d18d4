// GCC 12's AVX-512 intrinsics start their results from an "undefined" register, which its
// own uninitialised-use warning then reports inside the intrinsics' headers (clang has neither).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstring>

#include "formats/EngineSample.h"
#include "formats/sample-builds/Builds.h"

namespace KovraFormats::SampleBuilds::Avx512 {
#include "formats/sample-builds/ConversionLoop.h"

// Sixteen samples by the rule in ConversionLoop.h; the scale's mask zeroes NaNs.
static inline __m512i Convert16(const uint8_t* floatBytes) {
    const __m512 fullScale = _mm512_set1_ps(32767.0f);
    const __m512 x = _mm512_loadu_ps(floatBytes);
    const __m512 scaled = _mm512_maskz_mul_ps(_mm512_cmp_ps_mask(x, x, _CMP_ORD_Q), x, fullScale);
    const __m512 bounded = _mm512_max_ps(_mm512_min_ps(scaled, fullScale), _mm512_set1_ps(-32767.0f));
    const __m512 half = _mm512_or_ps(_mm512_and_ps(bounded, _mm512_set1_ps(-0.0f)), _mm512_set1_ps(0.5f));
    return _mm512_cvttps_epi32(_mm512_add_ps(bounded, half));
}

void FloatBytesToEngineSamples(const uint8_t* floatBytes, size_t count, int16_t* samples) {
    // The pack interleaves the two registers' quarters; the permutation puts them in order.
    const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m512i low = Convert16(floatBytes + i * sizeof(float));
        const __m512i high = Convert16(floatBytes + (i + 16) * sizeof(float));
        _mm512_storeu_si512(samples + i, _mm512_permutexvar_epi64(order, _mm512_packs_epi32(low, high)));
    }
    for (; i + 16 <= count; i += 16) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(samples + i),
                            _mm512_cvtsepi32_epi16(Convert16(floatBytes + i * sizeof(float))));
    }
    ConvertRemaining(floatBytes, i, count, samples);
}

}  // namespace KovraFormats::SampleBuilds::Avx512
