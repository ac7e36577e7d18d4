// Configuration loading from an arbitrary XML file and arbitrary files for every name it may
// give, then the operations that read those files: capabilities, arming with the predefined
// model and verification (the three engine models). The files live in a scratch folder that is
// the working directory, so a configuration with directory "." and bare file names finds them.
// Each model file is either input bytes or the shipped pack's file, so valid models are reached too.

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>

#include "KeywordDetectorAdapter.h"
#include "fuzz/FuzzSupport.h"
#include "support/OpenDescriptors.h"
#include "support/FaultyStream.h"
#include "support/TestMediaBuffer.h"

using namespace KeywordDetectorAdapterImplementation;

namespace {

struct NamedFile {
    const char* name;
    const char* packElement;  // the pack's file that may stand in for it; null for text files
};

constexpr std::array<NamedFile, 7> kFiles = {{
    {"constraints.txt", nullptr},
    {"predefined.txt", nullptr},
    {"user.txt", nullptr},
    {"keyphrase.bin", "keyphraseModel"},
    {"acoustic.bin", "acousticModel"},
    {"znorm.bin", "znormPopulation"},
    {"fwblob.bin", "fwBlob"},
}};

std::vector<uint8_t> PackFileBytes(const char* element) {
    static std::array<std::vector<uint8_t>, kFiles.size()> cache;
    for (size_t i = 0; i < kFiles.size(); ++i) {
        if (kFiles[i].packElement == element) {
            if (cache[i].empty()) {
                cache[i] = FuzzSupport::ReadFile(FuzzSupport::PackFile(element));
            }
            return cache[i];
        }
    }
    return {};
}

void Exercise(IKovraKeywordDetectorAdapterImpl& adapter) {
    BOOL supportsUserModels = FALSE;
    int32_t* keywordIds = nullptr;
    uint32_t keywordCount = 0;
    uint16_t* langIds = nullptr;
    uint32_t langCount = 0;
    IMFMediaType* mediaType = nullptr;
    if (FAILED(adapter.GetCapabilities(&supportsUserModels, &keywordIds, &keywordCount, &langIds, &langCount,
                                       &mediaType))) {
        return;
    }
    const std::vector<uint16_t> languages(langIds, langIds + langCount);
    CoTaskMemFree(keywordIds);
    CoTaskMemFree(langIds);
    if (mediaType != nullptr) {
        mediaType->Release();
    }
    static const MediaBufferPtr recording = FloatRecording(std::vector<float>(1600, 0.01f));
    for (size_t i = 0; i < languages.size() && i < 2; ++i) {
        StreamHolder stream(CreateMemoryStream());
        const KeywordSelector selector{1, languages[i]};
        SOUNDDETECTOR_PATTERNHEADER* pattern = nullptr;
        if (SUCCEEDED(adapter.BuildArmingPatternData(stream.get(), &selector, 1, &pattern))) {
            CoTaskMemFree(pattern);
        }
        adapter.VerifyUserKeyword(nullptr, 1, languages[i], 0, recording.get());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (::chdir(FuzzSupport::ScratchFolder().c_str()) != 0) {
        return 1;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string xml = input.ConsumeRandomLengthString(4096);
    for (const NamedFile& file : kFiles) {
        const bool fromPack = file.packElement != nullptr && input.ConsumeBool();
        std::vector<uint8_t> bytes;
        if (fromPack) {
            bytes = PackFileBytes(file.packElement);
        } else {
            const std::string text = input.ConsumeRandomLengthString(1024);
            bytes.assign(text.begin(), text.end());
        }
        FuzzSupport::WriteFile(file.name, bytes);
    }
    FuzzSupport::WriteFile("configuration.xml", {reinterpret_cast<const uint8_t*>(xml.data()), xml.size()});

    const size_t descriptors = OpenDescriptors();
    {
        FuzzSupport::SilentLogger logger;
        auto adapter = CreateKeywordDetectorAdapterImpl(&logger, "configuration.xml", "fuzz", FuzzSupport::patternType);
        Exercise(*adapter);
    }
    if (OpenDescriptors() > descriptors) {
        __builtin_trap();  // a model, threshold or configuration file was left open
    }
    return 0;
}
