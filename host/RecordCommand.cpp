#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "common/LogLevel.h"
#include "formats/EngineSample.h"
#include "formats/WavFile.h"
#include "host/Output.h"
#include "host/Capture.h"
#include "host/Commands.h"
#include "host/Json.h"
#include "host/KwdError.h"
#include "host/Host.h"
#include "host/ModelFile.h"
#include "host/PackCheck.h"
#include "host/SafeFile.h"
#include "host/TimedCapture.h"

namespace Kwd {

namespace {

// Long enough for the phrase and a breath either side.
constexpr double kDefaultSeconds = 3.0;
// Quieter than this, the microphone is most likely off, muted or not the one meant.
constexpr double kQuietDbfs = -40.0;
// The largest positive 16-bit sample as a capture hands it on: a device that reached it clipped.
constexpr float kFullScale = 32767.0f / 32768.0f;

double RecordingSeconds(const Options& options) {
    const double seconds = options.seconds.value_or(kDefaultSeconds);
    // Written as a negated range so that NaN, which fails both comparisons, is refused along with
    // zero and negative lengths.
    if (!(seconds > 0.0 && seconds <= kLongestRecordingSeconds)) {
        char message[128];
        std::snprintf(message, sizeof message,
                      "record takes --seconds above 0 and at most %.0f, not %g (see kwd record --help)",
                      kLongestRecordingSeconds, seconds);
        throw KwdError(ExitUsage, message);
    }
    return seconds;
}

// Returns a reference into `options`, which must outlive its use.
const std::string& TakeFile(const Options& options) {
    if (options.files.size() != 1) {
        throw KwdError(ExitUsage, "record needs exactly one FILE to write the take to (see kwd record --help)");
    }
    if (options.files[0] == "-") {
        throw KwdError(ExitUsage,
                       "record cannot write to standard output (-): the take goes to a file, through a temporary "
                       "file beside it (see kwd record --help)");
    }
    return options.files[0];
}

// The phrase of the language the take is for: --lang, else that of a one-language pack, else US
// English, as enroll picks it. A configuration that cannot be read leaves the phrase unnamed.
std::string PhraseOfTheTake(const Options& options) {
    try {
        const std::string configuration = ResolveConfiguration(options);
        const std::vector<KeyPhrase> phrases = KeyPhrases(configuration);
        const uint16_t language = options.langGiven || phrases.size() != 1 ? options.lang : phrases.front().language;
        return PhraseToSay(configuration, language);
    } catch (const KwdError&) {
        return "the key phrase";
    }
}

}  // namespace

int RunRecord(const Options& options) {
    const std::string& file = TakeFile(options);
    const double seconds = RecordingSeconds(options);
    if (!options.force && IsUserModelFile(file)) {
        throw KwdError(ExitBadInput,
                       file + " is a user model; kwd will not write a recording over it (use --force to replace it)");
    }

    const std::string phrase = PhraseOfTheTake(options);
    TimedCapture capture(options.device, seconds, options.logLevel == LogLevel::Detail);
    const std::string device = CaptureDeviceName();
    if (!options.json) {
        std::printf("Recording %.1f s from %s into %s: say %s now.\n", seconds, device.c_str(), file.c_str(),
                    phrase.c_str());
        FlushStandardOutput();
    }
    std::vector<int16_t> samples;
    samples.reserve(static_cast<size_t>(seconds * kSampleRate));
    float peak = 0.0f;
    std::vector<float> block;
    while (capture.Stream().Next(block)) {
        for (const float sample : block) {
            peak = std::max(peak, std::fabs(sample));
        }
        const size_t at = samples.size();
        samples.resize(at + block.size());
        KovraFormats::FloatBytesToEngineSamples(reinterpret_cast<const uint8_t*>(block.data()), block.size(),
                                                samples.data() + at);
    }
    // A take the device broke off is not written: it may hold half the phrase.
    capture.ThrowIfFailed();
    if (samples.empty()) {
        throw KwdError(ExitEnvironment,
                       "the input device " + device + " gave no audio; nothing was written to " + file);
    }
    ReplaceFileSafely(file, KovraFormats::Pcm16WavBytes(samples, kSampleRate));

    const double recorded = static_cast<double>(samples.size()) / kSampleRate;
    // A float device may go past full scale; the file cannot.
    const double peakDbfs =
        peak > 0.0f ? 20.0 * std::log10(std::min(peak, 1.0f)) : -std::numeric_limits<double>::infinity();
    if (options.json) {
        const Json json = {{"command", "record"},
                           {"file", file},
                           {"device", device},
                           {"seconds", static_cast<double>(recorded)},
                           {"peakDbfs", static_cast<double>(peakDbfs)}};
        std::printf("%s\n", Dump(json).c_str());
    } else if (peak > 0.0f) {
        std::printf("Recorded %.1f s into %s (peak %.1f dBFS).\n", recorded, file.c_str(), peakDbfs);
    } else {
        std::printf("Recorded %.1f s into %s (silent).\n", recorded, file.c_str());
    }
    // The take is kept either way; enroll judges it, these only say why it may fail there.
    FlushStandardOutput();
    if (peak >= kFullScale) {
        std::fprintf(stderr,
                     "kwd: the recording clipped (it reached full scale): speak further from the microphone or "
                     "turn its level down\n");
    } else if (peak == 0.0f) {
        std::fprintf(stderr,
                     "kwd: the recording is silent (every sample is zero): is the microphone muted? --device picks "
                     "another one\n");
    } else if (peakDbfs < kQuietDbfs) {
        std::fprintf(stderr,
                     "kwd: the recording is very quiet (peak %.1f dBFS): is the microphone on? --device picks "
                     "another one\n",
                     peakDbfs);
    }
    return ExitSuccess;
}

}  // namespace Kwd
