// kwov-evidence: stores in a ZNorm population image what enrolment derives from its impostor
// segments with a given acoustic model, so that enrolment need not compute it.
//   kwov-evidence --acoustic A --znorm Z [--out OUT]        (OUT defaults to Z, rewritten in place)

#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ImageFrame.h"
#include "ImpostorEvidence.h"
#include "WavReader.h"

int main(int argc, char** argv) {
    std::string acousticPath, znormPath, outPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--acoustic" && hasValue)
            acousticPath = argv[++i];
        else if (arg == "--znorm" && hasValue)
            znormPath = argv[++i];
        else if (arg == "--out" && hasValue)
            outPath = argv[++i];
        else
            acousticPath.clear(), i = argc;
    }
    if (acousticPath.empty() || znormPath.empty()) {
        std::cerr << "usage: kwov-evidence --acoustic A --znorm Z [--out OUT]\n";
        return 2;
    }
    if (outPath.empty()) outPath = znormPath;
    std::vector<uint8_t> acoustic, znorm;
    for (auto [path, bytes] : {std::pair{&acousticPath, &acoustic}, {&znormPath, &znorm}}) {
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
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    if (!out) {
        std::cerr << "kwov-evidence: cannot write " << outPath << "\n";
        return 1;
    }
    std::cout << outPath << ": " << image.size() << " bytes\n";
    return 0;
}
