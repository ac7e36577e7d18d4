// kwov-features: the engine's own front end over WAV files, so training sees the engine's numbers.
//   kwov-features [--acoustic FILE] [--tail N] IN.wav OUT.f32     (OUT "-" = standard output)
//   kwov-features [--acoustic FILE] [--tail N] --list LIST        (lines "IN.wav OUT.f32")

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "images/ChunkCodec.h"
#include "frontend/FeatureExtractor.h"
#include "images/ImageFrame.h"
#include "WavReader.h"

namespace {

int Usage() {
    std::cerr << "usage: kwov-features [--acoustic FILE] [--tail N] (IN.wav OUT.f32 | --list LIST)\n";
    return 2;
}

// Writes the floats as they lie in memory, with no header or count, so 100 values give 400 bytes
// and a reader must know the number of values per frame. A file that cannot be opened also ends in
// false, because writing to a failed stream leaves it failed.
bool WriteFeatures(const std::string& path, const std::vector<float>& values) {
    const auto* data = reinterpret_cast<const char*>(values.data());
    const auto size = static_cast<std::streamsize>(values.size() * sizeof(float));
    if (path == "-") {
        std::cout.write(data, size);
        return bool(std::cout);
    }
    std::ofstream out(path, std::ios::binary);
    out.write(data, size);
    return bool(out);
}

}  // namespace

// No audio is read until the arguments, the model image and the list have been accepted. Exit
// status 2 means wrong usage, 1 a failed input or output.
int main(int argc, char** argv) {
    std::string acousticPath, listPath;
    uint32_t tail = 0;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last has no value, so it matches none of these branches and falls
        // through to the dash test, which prints the usage. A lone "-" passes that test as a
        // positional argument.
        if (arg == "--acoustic" && i + 1 < argc)
            acousticPath = argv[++i];
        else if (arg == "--list" && i + 1 < argc)
            listPath = argv[++i];
        else if (arg == "--tail" && i + 1 < argc)
            tail = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (arg.size() > 1 && arg[0] == '-' && arg != "-")
            return Usage();
        else
            positional.push_back(arg);
    }

    Kwov::FrontEndConfig config;
    if (!acousticPath.empty()) {
        std::vector<uint8_t> image;
        if (!Kwov::Tools::ReadFile(acousticPath, image)) {
            std::cerr << acousticPath << ": cannot read\n";
            return 1;
        }
        // Only the front end is needed, so an acoustic image whose trunk is not trained yet will do.
        Kwov::ImageView view;
        // ParseImage gets only a pointer and no length; ReadFile has padded the buffer with zeros
        // for that reason. The order matters: the view is consulted only once parsing succeeded,
        // and the chunk is decoded only if the image is an acoustic one.
        if (Kwov::ParseImage(image.data(), view) != Kwov::Ok || view.magic != Kwov::Magic::kAcoustic ||
            !Kwov::DecodeFrontEnd(view.Chunk(Kwov::Tags::kFrontEnd), config)) {
            std::cerr << acousticPath << ": invalid acoustic model front end\n";
            return 1;
        }
    }

    std::vector<std::pair<std::string, std::string>> jobs;
    if (!listPath.empty()) {
        if (!positional.empty()) return Usage();
        std::ifstream list(listPath);
        if (!list) {
            std::cerr << listPath << ": cannot read\n";
            return 1;
        }
        std::string line;
        while (std::getline(list, line)) {
            std::istringstream fields(line);
            std::string in, out;
            // Fields are split at whitespace. A line with fewer than two is skipped without a
            // message, and anything after the second is ignored.
            if (fields >> in >> out) jobs.emplace_back(in, out);
        }
    } else if (positional.size() == 2) {
        jobs.emplace_back(positional[0], positional[1]);
    } else {
        return Usage();
    }

    // One extractor serves all jobs, so every output of a run comes from the same front end
    // settings.
    Kwov::FeatureExtractor extractor(config);
    int failures = 0;
    std::vector<int16_t> samples;
    std::vector<float> features;
    for (const auto& [in, out] : jobs) {
        std::string error;
        // A file that cannot be used is reported and counted, and the remaining jobs still run:
        // with one bad input among three, two outputs are still attempted and the exit status is
        // 1.
        if (!Kwov::Tools::ReadWav16kMono(in, samples, error)) {
            std::cerr << error << "\n";
            ++failures;
            continue;
        }
        extractor.Run(samples, tail, features);
        if (!WriteFeatures(out, features)) {
            std::cerr << out << ": cannot write\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
