/*
 * Verifies and enrols takes held in memory through a Kwd::Host, and loads and saves the resulting
 * user model. Enrolment judges the takes one by one, trains on those that pass, and reads the
 * model back from the stream that was trained into. Refusals and failures leave as Kwd::KwdError
 * with an exit code.
 */
#include "Enrolment.h"

#include "formats/EngineImage.h"
#include "formats/ScoreUnits.h"
#include "host/FileStream.h"
#include "host/HostOperations.h"
#include "host/HresultNames.h"
#include "host/KwdError.h"
#include "host/SafeFile.h"

namespace KovraPython {

namespace {

Kwd::Audio TakeOf(const std::vector<float>& samples) {
    Kwd::Audio take;
    take.samples = samples;
    return take;
}

}  // namespace

Verification VerifyTake(Kwd::Host& host, const std::vector<float>& take, const std::string& name) {
    const Kwd::Audio audio = TakeOf(take);
    const Kwd::ModelStream none("", false);
    Verification verdict;
    // The verdict comes from the adapter, not from comparing the two numbers below, so it need not
    // agree with them.
    verdict.detected = Kwd::VerifyTake(host, none.Get(), audio, name);
    verdict.score = Kwd::BestScore(host, audio);
    // The block holds the threshold in units; converting it puts it on the same scale as the
    // score.
    verdict.threshold = KovraFormats::ScoreFromUnits(Kwd::BuildArmingBlock(host, none).kpdThreshold);
    return verdict;
}

Enrolment EnrollTakes(Kwd::Host& host, const std::vector<std::vector<float>>& takes, int minTakes) {
    const Kwd::ModelStream model("", false);
    Enrolment enrolment;
    std::vector<Kwd::Audio> passed;
    for (size_t i = 0; i < takes.size(); ++i) {
        Kwd::Audio take = TakeOf(takes[i]);
        // Names count from 1 while the recorded indices count from 0: the first take is "take 1"
        // but index 0.
        if (Kwd::VerifyTake(host, model.Get(), take, "take " + std::to_string(i + 1))) {
            passed.push_back(std::move(take));
            enrolment.used.push_back(i);
        } else {
            enrolment.refused.push_back(i);
        }
    }
    if (passed.size() < static_cast<size_t>(minTakes)) {
        throw Kwd::KwdError(Kwd::ExitNegative, "enrolment refused: " + std::to_string(passed.size()) + " of " +
                                                   std::to_string(takes.size()) + " take(s) contain the key phrase, " +
                                                   std::to_string(minTakes) + " needed (min_takes)");
    }
    const HRESULT result = Kwd::EnrollTakes(host, *model.Get(), passed);
    // Only S_OK counts; another success code such as S_FALSE is also treated as failure.
    if (result != S_OK) {
        throw Kwd::KwdError(Kwd::ExitAdapter,
                            "enrolment failed: ComputeAndAddUserModelData answered " + Kwd::HresultName(result));
    }
    enrolment.model = model.Get()->Content();
    return enrolment;
}

std::vector<uint8_t> LoadUserModel(const std::string& path) {
    if (path.empty()) {
        throw Kwd::KwdError(Kwd::ExitBadInput, "no model file named");
    }
    const Kwd::ModelStream model(path, true);
    return model.Get()->Content();
}

void SaveUserModel(const std::string& path, const std::vector<uint8_t>& model) {
    // Checked before writing, so other data cannot replace an existing file. Only the beginning is
    // examined, not the rest of the model.
    if (!KovraFormats::BeginsWithUserModelMagic(model)) {
        throw Kwd::KwdError(Kwd::ExitBadInput, "not a user model: it does not begin with KWOV");
    }
    Kwd::ReplaceFileSafely(path, model);
}

}  // namespace KovraPython
