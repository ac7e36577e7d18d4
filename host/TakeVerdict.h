#pragma once

// One verdict for one take, with its reason, shared by verify and enroll: the adapter's
// VerifyUserKeyword decides whether the take holds the key phrase (its best score above the
// threshold, then its recording quality at least the language's limit); before that, a take that
// cannot be judged at all (too short, silent, clipped) is refused as unusable.

#include <optional>
#include <string>

#include "host/AudioInput.h"
#include "host/Host.h"
#include "host/Json.h"

namespace Kwd {

struct TakeVerdict {
    bool accepted = false;
    // "too short", "silent", "clipped" (unusable), "score" (the phrase not heard), "quality"
    // (heard, but the recording's quality is below the limit), or "accepted".
    std::string cause;
    std::string reason;  // the sentence kwd prints
    double seconds = 0;
    double peakDbfs = 0;
    double clippedShare = 0;
    // The predefined model's best score, as the simulated detector gives it; unknown when that
    // detector cannot run the pack's model (verification's verdict stands alone then).
    std::optional<double> bestScore;
    double threshold = 0;
    std::optional<int> quality;  // known when the adapter heard the phrase
    int qualityLimit = 0;
};

// Shorter takes, fainter peaks, or more samples at full scale make a take unusable.
constexpr double kMinTakeSeconds = 0.4;
constexpr double kSilentPeakDbfs = -70.0;
constexpr double kFullScale = 0.999;
constexpr double kMaxClippedShare = 0.005;

// Length, peak and share of samples at full scale, with no verdict yet.
TakeVerdict MeasuredTake(const Audio& take);

// The usability checks alone; nullopt when the take can be judged.
std::optional<TakeVerdict> UnusableTake(const Audio& take);

TakeVerdict JudgeTake(Host& host, IStream* model, const Audio& take, const std::string& name);

// The verdict's fields, into an open JSON object.
// Adds the verdict's members to the object `json`.
void WriteVerdict(Json& json, const TakeVerdict& verdict);

// The language's qualityThreshold in the configuration (0 when it names none).
int QualityLimit(const std::string& configurationPath, uint16_t language);

}  // namespace Kwd
