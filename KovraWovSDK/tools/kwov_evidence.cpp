// kwov-evidence: stores in a ZNorm population image what enrolment derives from its impostor
// segments with a given acoustic model, so that enrolment need not compute it; with --keyphrase,
// also the name of the keyphrase model's second stage and the gate user models apply to its score
// (without --user-phrase-min, the gate the population has: a population written with a copy of
// the stage is so rewritten into one that names it).
// With --user-speaker-max D, the user models made from it also know their speaker (D: how far a
// detection's voice may lie from the takes'; none: they no longer do).
//   kwov-evidence --acoustic A --znorm Z [--keyphrase K [--user-phrase-min F]] [--user-speaker-max D]
//                 [--out OUT]
//   (OUT defaults to Z, rewritten in place)

#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "images/ImageFrame.h"
#include "users/ImpostorEvidence.h"
#include "images/Models.h"
#include "WavReader.h"

int main(int argc, char** argv) {
    std::string acousticPath, znormPath, outPath, keyphrasePath, phraseMinText, speakerMaxText;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--acoustic" && hasValue)
            acousticPath = argv[++i];
        else if (arg == "--znorm" && hasValue)
            znormPath = argv[++i];
        else if (arg == "--out" && hasValue)
            outPath = argv[++i];
        else if (arg == "--keyphrase" && hasValue)
            keyphrasePath = argv[++i];
        else if (arg == "--user-phrase-min" && hasValue)
            phraseMinText = argv[++i];
        else if (arg == "--user-speaker-max" && hasValue)
            speakerMaxText = argv[++i];
        else
            acousticPath.clear(), i = argc;
    }
    float phraseMin = 0.0f, speakerMax = 0.0f;
    const bool anySpeaker = speakerMaxText == "none";
    if (anySpeaker) speakerMax = Kwov::DetectionConfig::kNoSpeakerCheck;
    for (auto [text, value] : {std::pair{&phraseMinText, &phraseMin}, std::pair{&speakerMaxText, &speakerMax}}) {
        if (text == &speakerMaxText && anySpeaker) continue;
        try {
            size_t used = 0;
            if (!text->empty()) *value = std::stof(*text, &used);
            if (used != text->size()) acousticPath.clear();
        } catch (const std::exception&) {
            acousticPath.clear();
        }
    }
    if (acousticPath.empty() || znormPath.empty() || (keyphrasePath.empty() && !phraseMinText.empty())) {
        std::cerr << "usage: kwov-evidence --acoustic A --znorm Z [--keyphrase K [--user-phrase-min F]] "
                     "[--user-speaker-max D] [--out OUT]\n";
        return 2;
    }
    if (outPath.empty()) outPath = znormPath;
    std::vector<uint8_t> acoustic, znorm, keyphrase;
    std::vector<std::pair<std::string*, std::vector<uint8_t>*>> inputs = {{&acousticPath, &acoustic},
                                                                          {&znormPath, &znorm}};
    if (!keyphrasePath.empty()) inputs.emplace_back(&keyphrasePath, &keyphrase);
    for (auto [path, bytes] : inputs) {
        if (!Kwov::Tools::ReadFile(*path, *bytes)) {
            std::cerr << "kwov-evidence: cannot read " << *path << "\n";
            return 1;
        }
        // The parser trusts the declared size: a file shorter than it is refused here.
        bytes->resize(std::max<size_t>(bytes->size(), Kwov::kImageHeaderBytes), 0);
        if (Kwov::DeclaredSize(bytes->data()) > bytes->size()) {
            std::cerr << "kwov-evidence: " << *path << " is shorter than its header says\n";
            return 1;
        }
    }
    std::vector<uint8_t> image;
    if (const Kwov::Status s = Kwov::WithImpostorEvidence(acoustic.data(), znorm.data(), image); s != Kwov::Ok) {
        std::cerr << "kwov-evidence: the models were refused (status " << s << ")\n";
        return 1;
    }
    if (!keyphrase.empty()) {
        Kwov::ZNormPopulation population;
        if (phraseMinText.empty()) {
            if (Kwov::ParseZNormPopulation(znorm.data(), population) != Kwov::Ok ||
                population.detection.userPhraseMin == Kwov::DetectionConfig::kNoPhraseGate) {
                std::cerr << "kwov-evidence: " << znormPath << " has no gate to keep: give --user-phrase-min\n";
                return 1;
            }
            phraseMin = population.detection.userPhraseMin;
        }
        std::vector<uint8_t> withStage;
        if (const Kwov::Status s = Kwov::WithPhraseEvidence(image.data(), keyphrase.data(), phraseMin, withStage);
            s != Kwov::Ok) {
            std::cerr << "kwov-evidence: " << keyphrasePath
                      << " has no second stage, or the population no detector (status " << s << ")\n";
            return 1;
        }
        image = std::move(withStage);
    }
    if (!speakerMaxText.empty()) {
        std::vector<uint8_t> withSpeaker;
        if (const Kwov::Status s = Kwov::WithSpeakerCheck(image.data(), speakerMax, withSpeaker); s != Kwov::Ok) {
            std::cerr << "kwov-evidence: the population has no detector, or the distance is not above 0 (status " << s
                      << ")\n";
            return 1;
        }
        image = std::move(withSpeaker);
    }
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    if (!out) {
        std::cerr << "kwov-evidence: cannot write " << outPath << "\n";
        return 1;
    }
    std::cout << outPath << ": " << image.size() << " bytes\n";
    return 0;
}
