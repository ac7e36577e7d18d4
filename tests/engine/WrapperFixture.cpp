/*
 * Sets up the scripted engine and the model images for wrapper tests and offers helpers that
 * create a wrapper, run one operation and collect what was fed. The engine's state is shared by
 * the whole process, so SetUp resets it before the images are filled in. TearDown then reads the
 * recorded calls to check session use for the whole case.
 */
#include "WrapperFixture.h"

#include <cstring>

using namespace KeywordDetectorAdapterImplementation;

// Each of the three texts has 31 characters, and the terminating zero makes the image 32 bytes.
const std::string WrapperFixture::acousticImage = "ACOUSTIC model image, 32 bytes.";
const std::string WrapperFixture::znormImage = "ZNORM population image, 32 byte";
const std::string WrapperFixture::keyphraseImage = "KEYPHRASE model image, 32 bytes";

namespace {

// The extra byte copies the terminating zero as well, which brings the image to its full 32 bytes.
std::unique_ptr<uint8_t[]> Image(const std::string& text) {
    std::unique_ptr<uint8_t[]> image(new uint8_t[text.size() + 1]);
    std::memcpy(image.get(), text.c_str(), text.size() + 1);
    return image;
}

// These three functions are left out of the check for an open session in TearDown; InitSession is
// the call that creates one.
bool TakesSession(Function function) {
    return function != Function::SetAttribute && function != Function::SetBinAttribute &&
           function != Function::InitSession;
}

}  // namespace

std::vector<uint8_t> BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

void WrapperFixture::SetUp() {
    ScriptedEngine::Reset();
    parameters.acousticModel = Image(acousticImage);
    parameters.znormPopulation = Image(znormImage);
    parameters.keyphraseModel = Image(keyphraseImage);
}

void WrapperFixture::TearDown() {
    for (uint32_t session : ScriptedEngine::CreatedSessions()) {
        EXPECT_EQ(ScriptedEngine::DestroyCount(session), 1) << "session " << session;
    }
    for (const ScriptedEngine::Call& call : ScriptedEngine::Calls()) {
        if (TakesSession(call.function)) {
            EXPECT_TRUE(call.knownSession)
                << "call " << static_cast<int>(call.function) << " on session " << call.session;
        }
    }
    trainedModels.clear();
}

WrapperPtr WrapperFixture::MakeWrapper() {
    return CreateWovWrapper(&parameters, detection, &logger, sdkLoggerLevel, constraints);
}

HRESULT WrapperFixture::Verify(IMFMediaBuffer* recording, int32_t keywordBytePos, bool* detected, bool preset) {
    // The wrapper lives for this one call. Presetting the verdict lets a case see whether
    // VerifyKeyword wrote to it.
    WrapperPtr wrapper = MakeWrapper();
    *detected = preset;
    return wrapper->VerifyKeyword(recording, keywordBytePos, detected);
}

WrapperFixture::Training WrapperFixture::Train(const std::vector<IMFMediaBuffer*>& recordings,
                                               const std::vector<int32_t>& positions) {
    WrapperPtr wrapper = MakeWrapper();
    Training training;
    training.result = wrapper->TrainModel(recordings.data(), static_cast<uint32_t>(recordings.size()), positions.data(),
                                          &training.model, &training.size);
    // Ownership moves to the fixture here, so the pointer in the returned Training stays valid
    // until TearDown clears the list. A null model is harmless.
    trainedModels.emplace_back(training.model);
    return training;
}

std::vector<std::vector<int16_t>> WrapperFixture::FedFrames() {
    std::vector<std::vector<int16_t>> frames;
    for (const ScriptedEngine::Call& call : ScriptedEngine::CallsOf(Function::FeedAudioFrame)) {
        frames.push_back(call.samples);
    }
    return frames;
}

std::vector<float> WrapperFixture::Ramp(size_t count) {
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i) {
        // Sample 0 is 1/32767 and sample 29999 is 30000/32767. After that the values start again
        // at 1.
        samples[i] = static_cast<float>(RampValue(i)) / 32767.0f;
    }
    return samples;
}
