// kwov-run: runs a model over WAV files and prints what the engine reports per frame.
//   kwov-run (--acoustic A [--znorm Z] (--keyphrase K | --enrol a.wav,b.wav,...) | --lpe P)
//            [--threshold T] [--summary] (IN.wav | --list LIST)
// Without --znorm the score column is left empty and logits are what matter.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/Diagnostics.h"
#include "api/Engine.h"
#include "users/ImpostorEvidence.h"
#include "api/Session.h"
#include "WavReader.h"

namespace {

// Turns the command line into one keyphrase model and runs it over every input recording. The
// model comes from an LPE file, from a keyphrase file, or from enrolment takes run through a
// separate session that is gone before detection starts. One session then serves all recordings:
// each is fed whole and drained while a trace callback, called per frame, prints rows or gathers
// maxima for a summary line. The model bytes stay in memory throughout, because the model is set
// again after each recording. Bad usage ends with status 2, a failed step with status 1.
struct Options {
    std::string acoustic, znorm, keyphrase, lpe, enroll, list;
    std::vector<std::string> inputs;
    bool summary = false;
    bool hasThreshold = false;
    float threshold = 0.0f;
};

bool Parse(int argc, char** argv, Options& o) {
    // Maps each option that takes plain text to the field it fills, so another such option needs
    // only an entry here. A repeated option overwrites the earlier value.
    const std::map<std::string, std::string*> valued = {{"--acoustic", &o.acoustic},   {"--znorm", &o.znorm},
                                                        {"--keyphrase", &o.keyphrase}, {"--lpe", &o.lpe},
                                                        {"--enrol", &o.enroll},        {"--list", &o.list}};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (auto it = valued.find(a); it != valued.end()) {
            // The next argument is taken as the value whatever it looks like, so only an option at
            // the very end is refused here.
            if (i + 1 >= argc) return false;
            *it->second = argv[++i];
        } else if (a == "--threshold") {
            if (i + 1 >= argc) return false;
            o.threshold = std::strtof(argv[++i], nullptr);
            // Kept apart from the value because 0 and negative numbers are usable thresholds too.
            o.hasThreshold = true;
        } else if (a == "--diag") {
            if (i + 1 >= argc) return false;
            Kwov::SetDiagnosticsLevel(std::atoi(argv[++i]));
        } else if (a == "--summary") {
            o.summary = true;
        } else if (!a.empty() && a[0] == '-') {
            return false;
        } else {
            o.inputs.push_back(a);
        }
    }
    // An acoustic model alone is not enough: it needs a keyphrase or takes to enrol. An LPE file
    // suffices by itself, and main prefers it when both kinds are given.
    const bool fromFiles = !o.acoustic.empty() && (!o.keyphrase.empty() || !o.enroll.empty());
    return (fromFiles || !o.lpe.empty()) && (!o.inputs.empty() || !o.list.empty());
}

std::vector<uint8_t> Load(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!Kwov::Tools::ReadFile(path, bytes)) {
        std::cerr << "kwov-run: cannot read " << path << "\n";
        std::exit(1);
    }
    return bytes;
}

void Check(Kwov::Status s, const std::string& what) {
    if (s != Kwov::Ok) {
        std::cerr << "kwov-run: " << what << " failed with status " << s << "\n";
        std::exit(1);
    }
}

std::vector<int16_t> ReadWavOrExit(const std::string& path) {
    std::vector<int16_t> samples;
    std::string error;
    if (!Kwov::Tools::ReadWav16kMono(path, samples, error)) {
        std::cerr << "kwov-run: " << error << "\n";
        std::exit(1);
    }
    return samples;
}

// Feeds a whole recording and drains it, as the adapter does.
void FeedAll(Kwov::Session& session, const std::vector<int16_t>& samples) {
    Check(session.Feed(samples.data(), static_cast<uint32_t>(samples.size())), "feeding");
    // Any status but Ok ends the draining. It is the expected way out, so it does not go through
    // Check.
    while (session.Flush() == Kwov::Ok) {
    }
}

// The order of calls matters: enrolment is opened once, each take is started, fed and finalised in
// turn, and only then is the enrolment finalised. The result is a copy, so it outlives the local
// session.
std::vector<uint8_t> Enroll(const Options& o, const std::shared_ptr<const Kwov::AcousticModel>& acoustic,
                            const std::shared_ptr<const Kwov::ZNormPopulation>& znorm) {
    Kwov::Session session;
    Check(session.Init(4, acoustic, znorm), "init");
    Check(session.StartEnrollment(), "enrolment");
    Kwov::Constraints constraints;
    std::stringstream takes(o.enroll);
    std::string take;
    // Splits at commas, so "a.wav,b.wav" gives two takes and a path cannot itself contain a comma.
    while (std::getline(takes, take, ',')) {
        Check(session.StartUtterance(constraints), "utterance " + take);
        FeedAll(session, ReadWavOrExit(take));
        Check(session.FinalizeUtterance(constraints), "utterance " + take);
    }
    void* phrase = nullptr;
    Check(session.FinalizeEnrollment(&phrase,
                                     [&](const auto& a, const auto& z) {
                                         // Stored evidence is preferred and computed only when
                                         // there is none. Both returns must have the same type, as
                                         // the lambda declares none.
                                         if (auto stored = Kwov::StoredEvidence(a, z)) return stored;
                                         return std::make_shared<const std::vector<Kwov::EvidenceSequence>>(
                                             Kwov::ComputeEvidence(*a, *z));
                                     }),
          "finalising enrolment");
    uint32_t size = 0;
    // The call hands back only a pointer, so the length is read from the 4 bytes at offset 8 of
    // the model itself. That size counts from the model's first byte, not from the end of the
    // field.
    std::memcpy(&size, static_cast<const uint8_t*>(phrase) + 8, 4);
    const auto* bytes = static_cast<const uint8_t*>(phrase);
    return {bytes, bytes + size};
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        std::cerr << "usage: kwov-run (--acoustic A [--znorm Z] (--keyphrase K | --enrol a.wav,b.wav) | --lpe P)"
                     " [--threshold T] [--summary] (IN.wav | --list LIST)\n";
        return 2;
    }
    // Listed paths are added after those on the command line and are run in that order; blank
    // lines are skipped.
    if (!o.list.empty()) {
        std::ifstream list(o.list);
        std::string line;
        while (std::getline(list, line))
            if (!line.empty()) o.inputs.push_back(line);
    }

    Kwov::Session session;
    std::vector<uint8_t> modelBytes;
    bool hasZNorm = true;
    if (!o.lpe.empty()) {
        modelBytes = Load(o.lpe);
    } else {
        auto acoustic = std::make_shared<Kwov::AcousticModel>();
        std::vector<uint8_t> a = Load(o.acoustic);
        Check(Kwov::ParseAcousticModel(a.data(), *acoustic), "acoustic model");
        auto znorm = std::make_shared<Kwov::ZNormPopulation>();
        if (!o.znorm.empty()) {
            std::vector<uint8_t> z = Load(o.znorm);
            Check(Kwov::ParseZNormPopulation(z.data(), *znorm), "ZNorm population");
        } else {
            hasZNorm = false;  // logits only: identity statistics
        }
        if (!o.enroll.empty() && o.znorm.empty()) {
            std::cerr << "kwov-run: --enrol needs --znorm\n";
            return 2;
        }
        // Takes to enrol win over a keyphrase file when both are given.
        modelBytes = o.enroll.empty() ? Load(o.keyphrase) : Enroll(o, acoustic, znorm);
        Check(session.Init(2, acoustic, znorm), "init");
        Check(session.Init(4, acoustic, znorm), "init");
    }
    Check(session.SetModel(modelBytes.data()), "setting the model");
    // Copied, so the callback below does not depend on a pointer into the session while the model
    // is set again between recordings.
    const Kwov::DetectionConfig detection = *session.Detection();
    // Preset because the call's status is not checked. A hop of 160 samples gives 160 / 16000 =
    // 0.01 seconds per frame.
    int32_t hop = 160;
    uint32_t one = 1;
    session.GetIntOutput(5, &hop, &one, 160);
    const float secondsPerFrame = float(hop) / 16000.0f;

    for (const auto& path : o.inputs) {
        const std::vector<int16_t> samples = ReadWavOrExit(path);
        uint64_t frame = 0;
        // -1 means no detection yet in this recording, as frame 0 is a valid position.
        int64_t lastDetection = -1;
        unsigned detections = 0;
        float maxLogit = -1e30f, maxScore = -1e30f, maxScoreTime = 0.0f;
        // The callback refers to this iteration's locals, so it must be replaced before the
        // session processes the next recording.
        session.SetTrace([&](const Kwov::FrameTrace& t) {
            // With a hop of 160, frame 0 is stamped 0.01 and frame 99 is stamped 1.00.
            const float time = float(frame + 1) * secondsPerFrame;  // end of the frame
            if (t.hasLogit) maxLogit = std::max(maxLogit, t.logit);
            // The strict comparison keeps the time of the earliest frame when several share the
            // highest score.
            if (t.hasScore && t.score > maxScore) {
                maxScore = t.score;
                maxScoreTime = time;
            }
            if (!o.summary) {
                std::printf("%llu,%.2f,%.4f,", static_cast<unsigned long long>(frame), double(time), double(t.logit));
                // Skipping only the number leaves two commas side by side, so the later columns
                // keep their places.
                if (hasZNorm) std::printf("%.4f", double(t.score));
                std::printf(",%d,%d\n", t.vadState, t.quality);
            }
            // The score must exceed the threshold, and the gap must exceed the refractory length.
            // With 50 refractory frames and a detection at frame 100, frame 150 is still ignored
            // and frame 151 can count.
            if (o.hasThreshold && t.hasScore && t.score > o.threshold &&
                (lastDetection < 0 || int64_t(frame) - lastDetection > int64_t(detection.refractoryFrames))) {
                lastDetection = int64_t(frame);
                ++detections;
                if (!o.summary) std::printf("detection,%.2f,%.4f\n", double(time), double(t.score));
            }
            // Raised last, so the row, the time and the refractory test above all see the
            // zero-based index, and the summary gets the total.
            ++frame;
        });
        FeedAll(session, samples);
        if (o.summary)
            std::printf("%s,%llu,%.4f,%.4f,%.2f,%u\n", path.c_str(), static_cast<unsigned long long>(frame),
                        double(maxLogit), hasZNorm ? double(maxScore) : 0.0, double(maxScoreTime), detections);
        // Each file starts from a fresh stream.
        Check(session.SetModel(modelBytes.data()), "setting the model");
    }
    return 0;
}
