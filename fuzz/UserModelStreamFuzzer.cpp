// The user model stream operations and arming on arbitrary stream contents, with streams that
// fail, move fewer bytes than they report, answer unusual success codes or lie about their size.
// What the stream reports as its end stays within 64 MiB of its content or lies in the high
// half (a stream of 4 GiB or more), so that an honest allocation of the claimed size can succeed.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstring>
#include <memory>

#include "adapter/KovraKeywordDetectorAdapterImpl.h"
#include "fuzz/FuzzSupport.h"
#include "support/FaultyStream.h"

using namespace KeywordDetectorAdapterImplementation;

namespace {

// S_FALSE and S_OK count as success, so a scripted result need not be an error.
constexpr std::array<HRESULT, 6> kResults = {E_FAIL, S_FALSE, E_OUTOFMEMORY, STG_E_ACCESSDENIED, E_INVALIDARG, S_OK};
constexpr std::array<FaultyStream::Call, 6> kCalls = {FaultyStream::Call::Seek,   FaultyStream::Call::Read,
                                                      FaultyStream::Call::Write,  FaultyStream::Call::SetSize,
                                                      FaultyStream::Call::Commit, FaultyStream::Call::Revert};
constexpr uint32_t kLargestLie = 64u << 20;

// One adapter serves every input of the process and is never deleted, so state it keeps carries
// over from one input to the next. The logger comes first because the adapter is given its
// address.
KovraKeywordDetectorAdapterImpl& TheAdapter() {
    static FuzzSupport::SilentLogger logger;
    static KovraKeywordDetectorAdapterImpl* const adapter = new KovraKeywordDetectorAdapterImpl(
        &logger, FuzzSupport::PackConfiguration(), "fuzz", FuzzSupport::patternType);
    return *adapter;
}

// Sets up at most four faults before the operation runs; several may land on the same call.
void Script(FuzzedDataProvider& input, FaultyStream& stream, size_t contentSize) {
    const unsigned scripts = input.ConsumeIntegralInRange<unsigned>(0, 4);
    for (unsigned i = 0; i < scripts; ++i) {
        const FaultyStream::Call call = input.PickValueInArray(kCalls);
        const HRESULT result = input.PickValueInArray(kResults);
        switch (input.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            stream.Fail(call, result, input.ConsumeIntegralInRange<unsigned>(0, 3));
            break;
        case 1:
            // Only these two calls move bytes that can be misreported. For the others this round
            // adds no script.
            if (call == FaultyStream::Call::Read || call == FaultyStream::Call::Write) {
                stream.Report(call, input.ConsumeIntegral<ULONG>(), result);
            }
            break;
        case 2:
            stream.Answer(call, result);
            break;
        default:
            if (input.ConsumeBool()) {
                // The low 32 bits of this size look small: 4294967296 + 100 cut to 32 bits is 100,
                // so code that narrows the size without a check would take it for a short stream.
                stream.ReportEndPosition((1ull << 32) + input.ConsumeIntegralInRange<uint32_t>(0, kLargestLie));
            } else {
                // Never below the real length: 10 bytes of content with a lie of 5 report 15.
                stream.ReportEndPosition(contentSize + input.ConsumeIntegralInRange<uint32_t>(0, kLargestLie));
            }
            break;
        }
    }
}

// Holds a finished block to its layout: the model size sits at offset 40 and the model follows at
// 44, so a 100-byte model needs a Size of 144. The size is copied out with memcpy, which needs no
// alignment.
void CheckBlock(const SOUNDDETECTOR_PATTERNHEADER* block) {
    uint32_t modelSize = 0;
    std::memcpy(&modelSize, reinterpret_cast<const uint8_t*>(block) + 40, 4);
    if (block->Size != 44 + modelSize ||
        std::memcmp(&block->PatternType, &FuzzSupport::patternType, sizeof(GUID)) != 0) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    KovraKeywordDetectorAdapterImpl& adapter = TheAdapter();
    const bool markedAsModel = input.ConsumeBool();
    std::vector<uint8_t> content = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 1 << 16));
    // Content shorter than the four-byte mark is left as it is.
    if (markedAsModel && content.size() >= 4) {
        std::memcpy(content.data(), "KWOV", 4);
    }
    // The holder keeps the stream alive for the whole run; the reference below only borrows it.
    // The downcast relies on Create having made a FaultyStream.
    StreamHolder holder(FaultyStream::Create(content));
    auto& stream = static_cast<FaultyStream&>(*holder.get());
    Script(input, stream, content.size());

    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        adapter.CheckIStreamForUserModel(&stream);
        break;
    case 1: {
        uint8_t* model = nullptr;
        uint32_t modelSize = 0;
        // S_OK with a null model is accepted only when the reported size is zero.
        if (adapter.GetUserModelFromIStream(&stream, &model, &modelSize) == S_OK && model == nullptr &&
            modelSize != 0) {
            __builtin_trap();
        }
        // Runs after failures too, so a failed call must leave the pointer null or owning an array
        // from new[].
        delete[] model;
        break;
    }
    case 2: {
        const KeywordSelector selector{1, 1033};
        SOUNDDETECTOR_PATTERNHEADER* block = nullptr;
        if (SUCCEEDED(adapter.BuildArmingPatternData(&stream, &selector, 1, &block))) {
            // The check reads the block, so it comes before the free.
            CheckBlock(block);
            CoTaskMemFree(block);
        }
        break;
    }
    default: {
        // Takes all the input that is left, so nothing can be drawn after it. An empty model is
        // passed on with size 0.
        const std::vector<uint8_t> model = input.ConsumeRemainingBytes<uint8_t>();
        adapter.WriteModelToIStream(model.data(), static_cast<uint32_t>(model.size()), &stream);
        break;
    }
    }
    return 0;
}
