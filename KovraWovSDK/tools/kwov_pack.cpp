// kwov-pack: builds the predefined LPE package (fwBlob) from the three model files through
// the engine's own calls, exactly as a session packages its model.
//   kwov-pack --acoustic A --znorm Z --keyphrase K [--constraints FILE] --out fwBlob.bin

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "KovraWovSDK.h"
#include "WavReader.h"

namespace {

// Returns the exit code 1, so each failing step in main can report itself and leave in one
// statement.
int Fail(const std::string& step, int32_t status) {
    std::cerr << "kwov-pack: " << step << " failed with status " << status << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string acousticPath, znormPath, keyphrasePath, constraintsPath, outPath;
    // Arguments are taken in pairs, so argv[i + 1] exists in the body; a trailing --out without a
    // value leaves outPath empty and ends in the usage text. An unknown option clears acousticPath
    // and stops the loop, which leads to the same place.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--acoustic")
            acousticPath = argv[i + 1];
        else if (arg == "--znorm")
            znormPath = argv[i + 1];
        else if (arg == "--keyphrase")
            keyphrasePath = argv[i + 1];
        else if (arg == "--constraints")
            constraintsPath = argv[i + 1];
        else if (arg == "--out")
            outPath = argv[i + 1];
        else
            acousticPath.clear(), i = argc;
    }
    if (acousticPath.empty() || znormPath.empty() || keyphrasePath.empty() || outPath.empty()) {
        std::cerr << "usage: kwov-pack --acoustic A --znorm Z --keyphrase K [--constraints FILE] --out OUT\n";
        return 2;
    }
    std::vector<uint8_t> acoustic, znorm, keyphrase;
    // The engine calls below take a bare pointer and no length, so they depend on the size in the
    // image header and on the zeros ReadFile puts behind a short file.
    for (auto [path, bytes] :
         {std::pair{&acousticPath, &acoustic}, {&znormPath, &znorm}, {&keyphrasePath, &keyphrase}}) {
        if (!Kwov::Tools::ReadFile(*path, *bytes)) {
            std::cerr << "kwov-pack: cannot read " << *path << "\n";
            return 1;
        }
    }
    // Only the first line of the file is used; without the option an empty string is set.
    std::string constraints;
    if (!constraintsPath.empty()) {
        std::ifstream in(constraintsPath);
        std::getline(in, constraints);
    }

    // Attributes belong to the calling thread and a session runs on those set before it was
    // initialised, so these calls come first and on this thread.
    if (int32_t s = KWoVSetAttribute(19, constraints.c_str()); s != 0) return Fail("constraints", s);
    if (int32_t s = KWoVSetBinAttribute(1, acoustic.data()); s != 0) return Fail("acoustic model", s);
    if (int32_t s = KWoVSetBinAttribute(2, znorm.data()); s != 0) return Fail("ZNorm population", s);
    uint32_t session = 0;
    if (int32_t s = KWoVInitSession(&session); s != 0) return Fail("session", s);
    // The second call runs only if the first succeeded, so status keeps the first failure.
    int32_t status = KWoVInit(session, 2);
    if (status == 0) status = KWoVInit(session, 4);
    if (status != 0) return Fail("init", status);
    if (int32_t s = KWoVSetModel(session, keyphrase.data()); s != 0) return Fail("keyphrase model", s);
    // The call is made twice: a null buffer asks for the size, then the allocated buffer is
    // filled.
    uint32_t size = 0;
    if (int32_t s = KWoVPrepareLpeData(session, nullptr, &size); s != 0) return Fail("package size", s);
    std::vector<uint8_t> package(size);
    if (int32_t s = KWoVPrepareLpeData(session, package.data(), &size); s != 0) return Fail("package", s);
    KWoVDestroySession(session);

    std::ofstream out(outPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(package.data()), std::streamsize(package.size()));
    // A failed open shows up here too, because the stream keeps its error state and write then
    // does nothing.
    if (!out) {
        std::cerr << "kwov-pack: cannot write " << outPath << "\n";
        return 1;
    }
    std::cout << outPath << ": " << package.size() << " bytes\n";
    return 0;
}
