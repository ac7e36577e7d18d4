/*
 * Picks one build of the float-to-sample conversion for the running processor and forwards each
 * call to it.
 */
#include "formats/EngineSample.h"

#include "formats/sample-builds/Builds.h"

namespace KovraFormats {
namespace {

using Conversion = void (*)(const uint8_t*, size_t, int16_t*);

// The library also checks that the operating system saves the wide registers.
Conversion WidestConversion() {
    __builtin_cpu_init();
    // All five subsets are required together; a processor with only some of them falls through to
    // the narrower builds.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512cd")) {
        return &SampleBuilds::Avx512::FloatBytesToEngineSamples;
    }
    if (__builtin_cpu_supports("avx2")) {
        return &SampleBuilds::Avx2::FloatBytesToEngineSamples;
    }
    return &SampleBuilds::Baseline::FloatBytesToEngineSamples;
}

}  // namespace

void FloatBytesToEngineSamples(const uint8_t* floatBytes, size_t count, int16_t* samples) {
    // A function-local static is initialised once, even when threads race on the first call.
    static const Conversion conversion = WidestConversion();
    conversion(floatBytes, count, samples);
}

}  // namespace KovraFormats
