/*
 * Judges a recorded take and explains the result in one sentence. MeasuredTake computes length,
 * peak and clipping, UnusableTake turns those figures into a refusal, and JudgeTake combines them
 * with the adapter's verification, the logged quality and the detector's best score. WriteVerdict
 * then copies the finished verdict into JSON. The quality reaches JudgeTake only through the
 * host's logger, so verification has to run before the log is searched.
 */
#include "host/TakeVerdict.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "formats/ScoreUnits.h"
#include "host/HostOperations.h"
#include "host/KwdError.h"

namespace Kwd {

namespace {

constexpr const char* kQualityLine = "[FeedRecording] Recording quality: ";

// The result is cut at 159 characters. `format` must consume exactly two doubles, in the order a,
// b.
std::string Format(const char* format, double a, double b) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// "best score 7.27" and the threshold joined by `relation`, or the threshold alone.
std::string ScoreText(const std::optional<double>& best, const char* relation, double threshold) {
    if (!best) {
        char text[48];
        std::snprintf(text, sizeof text, "threshold %.2f", threshold);
        return text;
    }
    // `relation` becomes part of the format string, so it must not contain a percent sign. With
    // 7.27, " above threshold " and 5 the text is "best score 7.27 above threshold 5.00".
    return Format((std::string("best score %.2f") + relation + "%.2f").c_str(), *best, threshold);
}

// The quality the adapter logged for the take (it logs it only once the phrase was heard).
std::optional<int> LoggedQuality(const ConsoleLogger& logger) {
    for (const std::string& line : logger.Heard()) {
        if (line.rfind(kQualityLine, 0) == 0) {
            // atoi starts right after the prefix and stops at the first character that is not part
            // of the number. The first matching line wins.
            return std::atoi(line.c_str() + std::char_traits<char>::length(kQualityLine));
        }
    }
    return std::nullopt;
}

}  // namespace

TakeVerdict MeasuredTake(const Audio& take) {
    TakeVerdict verdict;
    verdict.seconds = take.Seconds();
    float peak = 0;
    size_t atFullScale = 0;
    for (const float sample : take.samples) {
        // NaN and infinity count as silence here; otherwise one bad sample could upset the peak
        // and the clipping count.
        const float magnitude = std::isfinite(sample) ? std::fabs(sample) : 0.0f;
        peak = std::max(peak, magnitude);
        atFullScale += magnitude >= kFullScale ? 1 : 0;
    }
    // A peak of 0.5 gives about -6.0 dBFS. The logarithm of zero is not finite, so an empty or
    // all-zero take gets -200 instead, which UnusableTake recognises.
    verdict.peakDbfs = peak > 0 ? 20.0 * std::log10(static_cast<double>(peak)) : -200.0;
    verdict.clippedShare =
        take.samples.empty() ? 0.0 : static_cast<double>(atFullScale) / static_cast<double>(take.samples.size());
    return verdict;
}

// The first failing check names the cause, so a take that is both short and silent is "too short".
// The limits themselves still pass: 80 full-scale samples in 16000 are a share of 0.005 and
// acceptable, 81 are clipped.
std::optional<TakeVerdict> UnusableTake(const Audio& take) {
    TakeVerdict verdict = MeasuredTake(take);
    if (verdict.seconds < kMinTakeSeconds) {
        verdict.cause = "too short";
        verdict.reason =
            Format("unusable: too short (%.2f s, at least %.2f s needed)", verdict.seconds, kMinTakeSeconds);
    } else if (verdict.peakDbfs < kSilentPeakDbfs) {
        verdict.cause = "silent";
        verdict.reason = verdict.peakDbfs <= -200.0 ? std::string("unusable: silent (every sample is zero)")
                                                    : Format("unusable: silent (peak %.1f dBFS, below %.0f dBFS)",
                                                             verdict.peakDbfs, kSilentPeakDbfs);
    } else if (verdict.clippedShare > kMaxClippedShare) {
        verdict.cause = "clipped";
        verdict.reason = Format("unusable: clipped (%.1f%% of samples at full scale, at most %.1f%%)",
                                verdict.clippedShare * 100.0, kMaxClippedShare * 100.0);
    } else {
        return std::nullopt;
    }
    return verdict;
}

TakeVerdict JudgeTake(Host& host, IStream* model, const Audio& take, const std::string& name) {
    // The score as the detector sees it, armed with the predefined model verification judges by.
    const ModelStream none("", false);
    const double threshold = KovraFormats::ScoreFromUnits(BuildArmingBlock(host, none).kpdThreshold);
    const int limit = QualityLimit(host.ConfigurationPath(), host.Language());
    const std::optional<TakeVerdict> unusable = UnusableTake(take);
    // Runs for an unusable take as well, though its answer then goes unused. LoggedQuality must
    // follow, since it looks for a line logged during verification.
    const bool verified = VerifyTake(host, model, take, name);
    const std::optional<int> quality = LoggedQuality(host.Logger());
    TakeVerdict verdict = unusable ? *unusable : MeasuredTake(take);
    // The best score only illustrates the verdict, so a KwdError here leaves it unknown and the
    // reason falls back to the threshold alone.
    try {
        verdict.bestScore = BestScore(host, take);
    } catch (const KwdError&) {
        verdict.bestScore.reset();
    }
    verdict.threshold = threshold;
    verdict.quality = quality;
    verdict.qualityLimit = limit;
    // Returns after the threshold, quality and limit are filled in, so a refused take still
    // reports them; `accepted` keeps its default of false.
    if (unusable) {
        return verdict;
    }
    verdict.accepted = verified;
    if (verified) {
        verdict.cause = "accepted";
        verdict.reason = ScoreText(verdict.bestScore, " above threshold ", threshold);
        if (quality) {
            verdict.reason +=
                ", recording quality " + std::to_string(*quality) + " (limit " + std::to_string(limit) + ")";
        }
    } else if (quality && *quality < limit) {
        // Reached only with a logged quality under the limit: with a limit of 50, 49 lands here
        // and 50 does not.
        verdict.cause = "quality";
        verdict.reason = "recording quality " + std::to_string(*quality) + " below the limit " + std::to_string(limit) +
                         " (the phrase was heard: " + ScoreText(verdict.bestScore, ", threshold ", threshold) + ")";
    } else {
        verdict.cause = "score";
        verdict.reason = "the key phrase was not heard: " + ScoreText(verdict.bestScore, ", threshold ", threshold);
    }
    return verdict;
}

// bestScore and quality are left out when unknown, so readers of the JSON must expect the keys to
// be absent.
void WriteVerdict(Json& json, const TakeVerdict& verdict) {
    json["accepted"] = verdict.accepted;
    json["cause"] = verdict.cause;
    json["reason"] = verdict.reason;
    if (verdict.bestScore) {
        json["bestScore"] = static_cast<double>(*verdict.bestScore);
    }
    json["threshold"] = static_cast<double>(verdict.threshold);
    if (verdict.quality) {
        json["quality"] = *verdict.quality;
    }
    json["qualityLimit"] = verdict.qualityLimit;
    json["seconds"] = static_cast<double>(verdict.seconds);
    json["peakDbfs"] = static_cast<double>(verdict.peakDbfs);
    json["clippedShare"] = static_cast<double>(verdict.clippedShare);
}

// Takes the first direct child of the root whose id equals `language`, whatever the element is
// called. An unreadable file, a missing entry or a missing qualityThreshold all give 0, and no
// quality of 0 or more falls below that.
int QualityLimit(const std::string& configurationPath, uint16_t language) {
    tinyxml2::XMLDocument document;
    if (document.LoadFile(configurationPath.c_str()) != tinyxml2::XML_SUCCESS || document.RootElement() == nullptr) {
        return 0;
    }
    for (const tinyxml2::XMLElement* entry = document.RootElement()->FirstChildElement(); entry != nullptr;
         entry = entry->NextSiblingElement()) {
        if (entry->UnsignedAttribute("id", 0) == language) {
            return static_cast<int>(entry->UnsignedAttribute("qualityThreshold", 0));
        }
    }
    return 0;
}

}  // namespace Kwd
