/*
 * Reads the phrases' true times from a CSV file and scores detections against them. A judge keeps
 * the phrases that belong to one input, marks each one found at most once and counts the other
 * detections as false alarms. Its results are then added to a total that can span several inputs.
 */
#include "host/reports/Truth.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/base/KwdError.h"

namespace Kwd {

namespace {

// Accepts a number followed only by blanks or a carriage return, so files with Windows line ends
// parse; empty text or other trailing characters fail.
bool ParseSeconds(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    while (end != nullptr && (*end == ' ' || *end == '\r' || *end == '\t')) {
        ++end;
    }
    return !text.empty() && end != text.c_str() && *end == '\0';
}

}  // namespace

std::vector<Phrase> ReadTruth(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        throw KwdError(ExitBadInput, "cannot read the truth file " + path);
    }
    std::vector<Phrase> phrases;
    std::string line;
    size_t number = 0;
    while (std::getline(file, line)) {
        ++number;
        if (line.empty() || line == "\r" || line[0] == '#') {
            continue;
        }
        std::vector<std::string> fields;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) {
            fields.push_back(cell);
        }
        Phrase phrase;
        bool numbers = false;
        if (fields.size() == 2) {
            numbers = ParseSeconds(fields[0], phrase.start) && ParseSeconds(fields[1], phrase.end);
        } else if (fields.size() == 3) {
            phrase.file = fields[0];
            numbers = ParseSeconds(fields[1], phrase.start) && ParseSeconds(fields[2], phrase.end);
        }
        // Only the first line may be a heading; later lines without valid numbers are errors.
        if (!numbers && phrases.empty() && number == 1) {
            continue;  // a heading
        }
        if (!numbers || phrase.end < phrase.start) {
            throw KwdError(ExitBadInput,
                           path + ":" + std::to_string(number) + ": expected start,end or file,start,end in seconds");
        }
        phrases.push_back(phrase);
    }
    return phrases;
}

TruthJudge::TruthJudge(const std::vector<Phrase>& all, const std::string& file) {
    const std::string name = std::filesystem::path(file).filename().string();
    for (const Phrase& phrase : all) {
        // A phrase without a file name belongs to every input; otherwise the full path or the bare
        // file name must match.
        if (phrase.file.empty() || phrase.file == file || phrase.file == name ||
            std::filesystem::path(phrase.file).filename() == name) {
            phrases.push_back(phrase);
        }
    }
    found.assign(phrases.size(), false);
}

// Credits the first unfound phrase, in file order, whose window holds the detection's end. For a
// phrase from 2.0 to 3.0, an end at 3.8 counts; a second at 3.9 is a false alarm unless another
// phrase fits. On a false alarm phraseEnd is left untouched.
bool TruthJudge::Judge(const Detection& detection, double* phraseEnd) {
    for (size_t i = 0; i < phrases.size(); ++i) {
        if (!found[i] && detection.endSeconds >= phrases[i].start &&
            detection.endSeconds <= phrases[i].end + kLateSeconds) {
            found[i] = true;
            if (phraseEnd != nullptr) {
                *phraseEnd = phrases[i].end;
            }
            return true;
        }
    }
    ++falseAlarms;
    return false;
}

// Adds to the total instead of overwriting it, so call it once per input.
void TruthJudge::Finish(double seconds, TruthScore& total) const {
    total.phrases += phrases.size();
    for (const bool hit : found) {
        total.found += hit ? 1 : 0;
    }
    total.falseAlarms += falseAlarms;
    total.seconds += seconds;
}

}  // namespace Kwd
