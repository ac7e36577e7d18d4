#include <cstring>

#include "formats/EngineSample.h"
#include "formats/sample-builds/Builds.h"

namespace KovraFormats::SampleBuilds::Baseline {
#include "formats/sample-builds/ConversionLoop.h"
}  // namespace KovraFormats::SampleBuilds::Baseline
