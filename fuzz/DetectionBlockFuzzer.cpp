// ParseDetectionResultData on arbitrary result blocks, after arming with the predefined model or
// not at all. The block handed over is at least as long as the parser's fixed 60 bytes, as a host
// holding a result block guarantees; its Size field is whatever the input says.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <memory>

#include "KeywordDetectorAdapter.h"
#include "formats/DetectionResult.h"
#include "fuzz/FuzzSupport.h"
#include "support/FaultyStream.h"

using namespace KeywordDetectorAdapterImplementation;

namespace {

struct Adapter {
    FuzzSupport::SilentLogger logger;
    std::unique_ptr<IKovraKeywordDetectorAdapterImpl, AdapterCustomDeleter> adapter;
    bool armed = false;
};

Adapter& TheAdapter() {
    static Adapter* const instance = [] {
        auto* made = new Adapter;
        made->adapter = CreateKeywordDetectorAdapterImpl(&made->logger, FuzzSupport::PackConfiguration(), "fuzz",
                                                         FuzzSupport::patternType);
        return made;
    }();
    return *instance;
}

void ArmOnce(Adapter& adapter) {
    if (adapter.armed) {
        return;
    }
    adapter.armed = true;
    StreamHolder stream(CreateMemoryStream());
    const KeywordSelector selector{1, 1033};
    SOUNDDETECTOR_PATTERNHEADER* pattern = nullptr;
    if (SUCCEEDED(adapter.adapter->BuildArmingPatternData(stream.get(), &selector, 1, &pattern))) {
        CoTaskMemFree(pattern);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    Adapter& adapter = TheAdapter();
    const bool arm = input.ConsumeBool();
    const bool ownPatternType = input.ConsumeBool();
    const bool nullModelData = input.ConsumeBool();
    std::vector<uint8_t> block = input.ConsumeRemainingBytes<uint8_t>();
    if (block.size() < KovraFormats::kResultBlockSize) {
        block.resize(KovraFormats::kResultBlockSize, 0);
    }
    if (ownPatternType) {
        std::memcpy(block.data() + 4, &FuzzSupport::patternType, sizeof(GUID));
    }
    if (arm) {
        ArmOnce(adapter);
    }

    StreamHolder stream(CreateMemoryStream());
    int32_t keywordId = -1;
    uint16_t langId = 0;
    BOOL userMatched = FALSE;
    uint64_t start = 0;
    uint64_t end = 0;
    auto* header = reinterpret_cast<const SOUNDDETECTOR_PATTERNHEADER*>(block.data());
    const HRESULT result = adapter.adapter->ParseDetectionResultData(nullModelData ? nullptr : stream.get(), header,
                                                                     &keywordId, &langId, &userMatched, &start, &end);
    if (SUCCEEDED(result) && keywordId != 0 && keywordId != 1) {
        __builtin_trap();  // only keyword 1 or "invalid" (0) may be reported
    }
    return 0;
}
