#pragma once

// kwd's verify and enroll for takes held in memory: each take judged by VerifyUserKeyword, the
// score as the detector sees it, and a user model trained from the takes that hold the phrase.

#include <cstdint>
#include <string>
#include <vector>

#include "host/Host.h"

namespace KovraPython {

struct Verification {
    bool detected = false;
    double score = 0;      // the best frame's score, armed with the predefined model
    double threshold = 0;  // the predefined model's threshold
};
// Throws Kwd::KwdError with kwd's message when the adapter fails rather than answers.
Verification VerifyTake(Kwd::Host& host, const std::vector<float>& take, const std::string& name);

struct Enrolment {
    std::vector<uint8_t> model;   // the user model the stream received
    std::vector<size_t> used;     // indices of the takes trained on
    std::vector<size_t> refused;  // indices of the takes without the phrase
};
// Throws Kwd::KwdError(ExitNegative) when fewer than `minTakes` takes hold the phrase.
Enrolment EnrollTakes(Kwd::Host& host, const std::vector<std::vector<float>>& takes, int minTakes);

// The user model in `path`, checked as kwd checks --model; throws Kwd::KwdError with kwd's message.
std::vector<uint8_t> LoadUserModel(const std::string& path);
// Saved as kwd saves a model: a temporary file beside it, then a rename.
void SaveUserModel(const std::string& path, const std::vector<uint8_t>& model);

}  // namespace KovraPython
