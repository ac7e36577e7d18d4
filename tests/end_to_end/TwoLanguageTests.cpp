// Both shipped packs behind the shipped two-language configuration, through the adapter and the
// simulated detector: the whole road per language, the predefined-model cache across languages,
// and neither pack answering the other language's phrase.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <objbase.h>

#include "KeywordDetectorAdapter.h"
#include "hardware/HardwareKeywordDetector.h"
#include "support/CapturingLogger.h"
#include "support/FaultyStream.h"
#include "support/RegistrySettings.h"
#include "support/TestMediaBuffer.h"
#include "support/WavFile.h"

#ifndef KOVRA_PACKS_DIR
#error "KOVRA_PACKS_DIR must name the folder of the shipped packs"
#endif

namespace {

using namespace KeywordDetectorAdapterImplementation;
using Samples = std::vector<float>;
using AdapterPtr = std::unique_ptr<IKovraKeywordDetectorAdapterImpl, AdapterCustomDeleter>;

// The adapter and the simulated detector are both given this pattern, so a block built by one can
// be armed in the other.
constexpr GUID kPattern = {0x6c1f2e40, 0x51a7, 0x4b9e, {0x93, 0x0d, 0x2b, 0x7e, 0x44, 0x18, 0xa5, 0xc6}};
// The bytes in front of the model in an arming block. The tests compare everything after them with
// the package file.
constexpr size_t kHeaderSize = 44;
// Detection times come from the adapter in units of 100 ns: 15,000,000 of them are 1.5 s.
constexpr double kHundredNanosecondsPerSecond = 1e7;

// The id is the Windows language identifier the adapter is called with; the tag names the pack's
// folder, begins its file names and names the folder of demo samples.
struct Language {
    uint16_t id;
    const char* tag;
};
constexpr Language kGerman{1031, "de-DE"};
constexpr Language kEnglish{1033, "en-US"};

// GoogleTest finds this by argument-dependent lookup and prints the tag in its messages instead of
// the raw bytes of the struct.
void PrintTo(const Language& language, std::ostream* out) { *out << language.tag; }

// Throws on a file that cannot be opened, because two missing files would otherwise compare as
// equal empty texts.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    const std::string text = ReadText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The text of attribute `name` in the first element that `open` begins.
std::string Attribute(const std::string& xml, const std::string& open, const std::string& name) {
    // A missing element or closing bracket passes npos down these three lines to the single check
    // below. The search stops at the element's own '>', so an attribute of a later element is not
    // taken by mistake.
    const size_t element = xml.find(open);
    const size_t end = element == std::string::npos ? element : xml.find('>', element);
    const size_t at = end == std::string::npos ? end : xml.substr(element, end - element).find(name + "=\"");
    if (at == std::string::npos) {
        throw std::runtime_error("no attribute " + name + " in " + open);
    }
    // The position found is relative to the element, and 2 more skips the equals sign and the
    // quote. For id in <language id="1033"> at the start of the text, at is 10 and the value
    // begins at 10 + 2 + 2 = 14.
    const size_t value = element + at + name.size() + 2;
    return xml.substr(value, xml.find('"', value) - value);
}

// Changes the first occurrence only, and throws when there is none, so an edit that did not take
// cannot go unnoticed.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos) {
        throw std::runtime_error("no " + from);
    }
    return text.replace(at, from.size(), to);
}

std::filesystem::path SamplesOf(const Language& language) {
    return std::filesystem::path(KOVRA_PACKS_DIR) / ".." / "tools" / "samples" / language.tag;
}

// The second at which each phrase of the demo stream ends, one per line of stream.txt. Blank lines
// and lines starting with # are skipped, and std::stod ignores whatever follows the number on a
// line.
std::vector<double> PhraseEnds(const Language& language) {
    std::istringstream text(ReadText(SamplesOf(language) / "stream.txt"));
    std::vector<double> ends;
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line[0] != '#') {
            ends.push_back(std::stod(line));
        }
    }
    return ends;
}

// A copy of the shipped packs folder whose configuration names the copy by absolute path (the
// shipped one names its own folder, "."), its language entries untouched.
class PacksCopy {
public:
    PacksCopy() : folder(std::filesystem::temp_directory_path() / UniqueName()) {
        std::filesystem::copy(KOVRA_PACKS_DIR, folder, std::filesystem::copy_options::recursive);
        const std::string shipped = ReadText(folder / "configuration.xml");
        const std::string directory = Attribute(shipped, "<KeywordDetectorConfiguration", "directory");
        const std::string constraints = Attribute(shipped, "<KeywordDetectorConfiguration", "constraints");
        const std::string constraintsInside = std::filesystem::path(constraints).lexically_relative(directory).string();
        // The attribute name and quotes are part of the search, since a bare "." would match the
        // first dot anywhere in the file.
        std::string rewritten =
            Replaced(shipped, "directory=\"" + directory + "\"", "directory=\"" + folder.string() + "\"");
        rewritten = Replaced(rewritten, "constraints=\"" + constraints + "\"",
                             "constraints=\"" + (folder / constraintsInside).string() + "\"");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before an adapter is given its path.
        std::ofstream(folder / "configuration.xml", std::ios::binary | std::ios::trunc) << rewritten;
    }
    ~PacksCopy() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    PacksCopy(const PacksCopy&) = delete;
    PacksCopy& operator=(const PacksCopy&) = delete;

    std::string ConfigurationPath() const { return (folder / "configuration.xml").string(); }
    std::filesystem::path FileOf(const Language& language, const std::string& suffix) const {
        return folder / language.tag / (std::string(language.tag) + suffix);
    }
    // The threshold as the arming block carries it, a whole number of 1/256 steps: a file that
    // says 2.75 gives 704.
    int32_t Threshold(const Language& language, const std::string& kind) const {
        std::istringstream text(ReadText(FileOf(language, "-" + kind + "-threshold.txt")));
        double value = 0.0;
        text >> value;
        return static_cast<int32_t>(std::lround(value * 256.0));
    }

private:
    static std::string UniqueName() {
        static std::atomic<unsigned> counter{0};
        // The counter alone keeps the copies of one process apart; the clock reading is there to
        // separate runs and processes that share the temporary folder.
        return "kovra-packs-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
               std::to_string(counter++);
    }
    std::filesystem::path folder;
};

struct Detection {
    uint16_t language = 0;
    bool userMatched = false;
    double endSeconds = 0.0;
};

// Gives each test its own copy of the packs and its own adapter, so a test may overwrite pack
// files and start with no model cached by another test. The helpers wrap the adapter's calls, and
// a block returned by Arm goes on to Listen.
class TwoLanguages : public ::testing::Test {
protected:
    TwoLanguages() : adapter(CreateKeywordDetectorAdapterImpl(&logger, packs.ConfigurationPath(), "1.0.0", kPattern)) {
        if (!adapter) {
            throw std::runtime_error("no adapter");
        }
    }

    static Samples Sample(const Language& language, const std::string& name) {
        return ReadWav(SamplesOf(language) / name);
    }

    // Checks a take without a user model stream. The position passed is the take's whole length in
    // bytes, 4 per sample, so 16000 samples give 64000.
    HRESULT Verify(const Language& language, const Samples& take) {
        const MediaBufferPtr recording = FloatRecording(take);
        return adapter->VerifyUserKeyword(nullptr, 1, language.id, static_cast<int32_t>(take.size() * sizeof(float)),
                                          recording.get());
    }

    HRESULT Enroll(const Language& language, IStream* stream) {
        // buffers owns the recordings, while recordings holds plain pointers to them, so buffers
        // must live until the adapter call returns. The entries of positions and recordings belong
        // together by index.
        std::vector<MediaBufferPtr> buffers;
        std::vector<IMFMediaBuffer*> recordings;
        std::vector<int32_t> positions;
        for (const char* name : {"enrol-1.wav", "enrol-2.wav", "enrol-3.wav"}) {
            const Samples take = Sample(language, name);
            buffers.push_back(FloatRecording(take));
            recordings.push_back(buffers.back().get());
            positions.push_back(static_cast<int32_t>(take.size() * sizeof(float)));
        }
        return adapter->ComputeAndAddUserModelData(stream, {1, language.id}, positions.data(), recordings.data(),
                                                   static_cast<uint32_t>(recordings.size()));
    }

    std::vector<uint8_t> Arm(const Language& language, IStream* stream) {
        const KeywordSelector selector{1, language.id};
        SOUNDDETECTOR_PATTERNHEADER* pattern = nullptr;
        const HRESULT result = adapter->BuildArmingPatternData(stream, &selector, 1, &pattern);
        if (result != S_OK || pattern == nullptr) {
            // A failed arming is recorded as a test failure here, and the caller gets an empty
            // block.
            ADD_FAILURE() << "arming " << language.tag << " failed: 0x" << std::hex << static_cast<uint32_t>(result);
            return {};
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(pattern);
        // Size covers the header and the model behind it. The block is copied out first because
        // the adapter's memory has to be returned with CoTaskMemFree.
        std::vector<uint8_t> block(bytes, bytes + pattern->Size);
        CoTaskMemFree(pattern);
        return block;
    }

    // The block armed in the simulated detector, the audio fed, each result parsed by the adapter.
    std::vector<Detection> Listen(const std::vector<uint8_t>& block, IStream* stream, const Samples& audio) {
        // Each call starts with a new detector, so nothing heard in an earlier call can affect
        // this one. Callers pass the same stream they armed from, and the adapter reads it again
        // when it parses each result.
        KovraHardware::HardwareKeywordDetector detector(kPattern);
        EXPECT_TRUE(detector.Arm(block).Armed());
        KovraHardware::ResultBlocks results;
        EXPECT_EQ(detector.Feed(audio, results), 0);
        // Finish comes after all the audio and adds to the same results, so what it still reports
        // is parsed along with the rest.
        EXPECT_EQ(detector.Finish(results), 0);
        std::vector<Detection> detections;
        for (const std::vector<uint8_t>& result : results) {
            int32_t keyword = 0;
            Detection detection;
            BOOL user = FALSE;
            uint64_t start = 0;
            uint64_t end = 0;
            EXPECT_EQ(adapter->ParseDetectionResultData(
                          stream, reinterpret_cast<const SOUNDDETECTOR_PATTERNHEADER*>(result.data()), &keyword,
                          &detection.language, &user, &start, &end),
                      S_OK);
            EXPECT_EQ(keyword, 1);
            detection.userMatched = user != FALSE;
            detection.endSeconds = static_cast<double>(end) / kHundredNanosecondsPerSecond;
            detections.push_back(detection);
        }
        return detections;
    }

    // Each phrase of the language's demo stream found once, within 1.5 s after its end (or
    // 0.5 s before), and nothing else.
    static void ExpectThePhrasesOfTheStream(const Language& language, const std::vector<Detection>& detections) {
        const std::vector<double> ends = PhraseEnds(language);
        // The loop below indexes both lists, so their lengths must agree first; a mismatch returns
        // from this helper only, and the calling test goes on. Detections are matched to phrases
        // by order. A phrase ending at 7.9 s accepts a detection from 7.4 s to 9.4 s.
        ASSERT_EQ(detections.size(), ends.size());
        for (size_t i = 0; i < ends.size(); ++i) {
            EXPECT_GE(detections[i].endSeconds, ends[i] - 0.5) << "phrase " << i;
            EXPECT_LE(detections[i].endSeconds, ends[i] + 1.5) << "phrase " << i;
        }
    }

    // The order of these members matters: the adapter is built from the logger and the packs copy,
    // so it is declared last, which also means it is destroyed before them and before the registry
    // settings.
    RegistrySettings registry;
    CapturingLogger logger;
    PacksCopy packs;
    AdapterPtr adapter;
};

// The shipped file names 1033 before 1031; the host sees them in ascending order.
TEST_F(TwoLanguages, CapabilitiesListBothLanguagesInAscendingOrder) {
    BOOL supportsUserModels = FALSE;
    int32_t* keywords = nullptr;
    uint32_t keywordCount = 0;
    uint16_t* languages = nullptr;
    uint32_t languageCount = 0;
    IMFMediaType* mediaType = nullptr;
    ASSERT_EQ(
        adapter->GetCapabilities(&supportsUserModels, &keywords, &keywordCount, &languages, &languageCount, &mediaType),
        S_OK);
    // The list is copied before the adapter's arrays are freed, and the comparison comes last so
    // that a mismatch does not skip the cleanup.
    const std::vector<uint16_t> listed(languages, languages + languageCount);
    CoTaskMemFree(keywords);
    CoTaskMemFree(languages);
    mediaType->Release();
    EXPECT_EQ(listed, (std::vector<uint16_t>{kGerman.id, kEnglish.id}));
}

// The shipped configuration carries each pack's own entry, so a regenerated pack whose quality
// threshold moved cannot ship with the old one.
TEST_F(TwoLanguages, TheShippedConfigurationAgreesWithEachPack) {
    // Read from the shipped folder itself, because the copy's configuration has been rewritten.
    const std::string shipped = ReadText(std::filesystem::path(KOVRA_PACKS_DIR) / "configuration.xml");
    for (const Language& language : {kGerman, kEnglish}) {
        SCOPED_TRACE(language.tag);
        const std::string own = ReadText(packs.FileOf(language, ".xml"));
        // Beginning the search with the id picks the right language's element in a file that lists
        // both.
        const std::string entry = "<language id=\"" + std::to_string(language.id) + "\"";
        EXPECT_EQ(Attribute(shipped, entry, "qualityThreshold"), Attribute(own, entry, "qualityThreshold"));
        for (const char* suffix : {"-keyphrase.bin", "-acoustic.bin", "-znorm.bin", "-fwblob.bin",
                                   "-predefined-threshold.txt", "-user-threshold.txt"}) {
            const std::string name = std::string(language.tag) + "/" + language.tag + suffix;
            // The brackets on both sides make the name the whole text of an element, so a longer
            // path that merely contains it does not count.
            EXPECT_NE(shipped.find(">" + name + "<"), std::string::npos) << name;
        }
    }
    // The configuration names a single constraints file for both languages, so the two packs must
    // hold the same text.
    EXPECT_EQ(ReadText(packs.FileOf(kGerman, "-constraints.txt")),
              ReadText(packs.FileOf(kEnglish, "-constraints.txt")));
}

// Arming for one language and then the other hands out each language's own predefined model; the
// cache holds one language, so coming back reads that language's file again.
// Another file the adapter loads: the first 64 bytes of a package, declaring that length as a
// whole image must (a package cut short is refused).
std::vector<uint8_t> ChangedPackage(const std::vector<uint8_t>& package) {
    std::vector<uint8_t> changed(package.begin(), package.begin() + 64);
    const uint32_t size = static_cast<uint32_t>(changed.size());
    // Bytes 8 to 11 hold the declared length. Without this the cut copy would still declare the
    // length of the full package and be refused.
    std::memcpy(changed.data() + 8, &size, sizeof(size));
    return changed;
}

// Arms English, English again after its file changed, then German, then English once more. The
// second arming must still give the old bytes and the last one the new bytes, which together show
// both that the cache is used and that changing language replaces it.
TEST_F(TwoLanguages, ThePredefinedModelCacheFollowsTheLanguage) {
    StreamHolder stream(CreateMemoryStream());
    const std::vector<uint8_t> english = ReadBytes(packs.FileOf(kEnglish, "-fwblob.bin"));
    const std::vector<uint8_t> german = ReadBytes(packs.FileOf(kGerman, "-fwblob.bin"));
    // If the packages were equal, the comparisons below could not tell which language's model was
    // handed out.
    ASSERT_NE(english, german);

    std::vector<uint8_t> block = Arm(kEnglish, stream.get());
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + kHeaderSize, block.end()), english);
    // A changed file is not seen while the cache holds that language.
    const std::vector<uint8_t> changed = ChangedPackage(english);
    std::ofstream(packs.FileOf(kEnglish, "-fwblob.bin"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(changed.data()), static_cast<std::streamsize>(changed.size()));
    block = Arm(kEnglish, stream.get());
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + kHeaderSize, block.end()), english);

    block = Arm(kGerman, stream.get());
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + kHeaderSize, block.end()), german);
    int32_t threshold = 0;
    // The threshold is a 32-bit number at byte 24 of the header, copied out because a byte vector
    // promises no alignment for a direct read.
    std::memcpy(&threshold, block.data() + 24, sizeof(threshold));
    EXPECT_EQ(threshold, packs.Threshold(kGerman, "predefined"));

    block = Arm(kEnglish, stream.get());
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + kHeaderSize, block.end()), changed);
}

// An enrolment drops the cached model of every language: the next arming reads the file again.
TEST_F(TwoLanguages, AnEnrollmentForOneLanguageEmptiesTheCacheOfTheOther) {
    // This stream is never written, so arming from it takes the predefined model; the enrolment
    // below writes to a stream of its own.
    StreamHolder empty(CreateMemoryStream());
    const std::vector<uint8_t> english = ReadBytes(packs.FileOf(kEnglish, "-fwblob.bin"));
    // This first arming fills the cache. Without it the last check would pass even if enrolling
    // left the cache alone.
    EXPECT_EQ(Arm(kEnglish, empty.get()).size(), kHeaderSize + english.size());
    const std::vector<uint8_t> changed = ChangedPackage(english);
    std::ofstream(packs.FileOf(kEnglish, "-fwblob.bin"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(changed.data()), static_cast<std::streamsize>(changed.size()));

    StreamHolder model(CreateMemoryStream());
    ASSERT_EQ(Enroll(kGerman, model.get()), S_OK);
    const std::vector<uint8_t> block = Arm(kEnglish, empty.get());
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + kHeaderSize, block.end()), changed);
}

// Runs each TEST_P below once per language, with Other giving the one not under test.
class EachLanguage : public TwoLanguages, public ::testing::WithParamInterface<Language> {
protected:
    static Language Other() { return GetParam().id == kGerman.id ? kEnglish : kGerman; }
};

TEST_P(EachLanguage, ThePredefinedModelFindsThePhrasesOfTheDemoStream) {
    const Language& language = GetParam();
    StreamHolder stream(CreateMemoryStream());
    const std::vector<uint8_t> block = Arm(language, stream.get());
    int32_t threshold = 0;
    std::memcpy(&threshold, block.data() + 24, sizeof(threshold));
    EXPECT_EQ(threshold, packs.Threshold(language, "predefined"));

    const std::vector<Detection> detections = Listen(block, stream.get(), Sample(language, "stream.wav"));
    // Called as a plain function, so the checks after it run even when the phrases did not match.
    ExpectThePhrasesOfTheStream(language, detections);
    for (const Detection& detection : detections) {
        EXPECT_EQ(detection.language, language.id);
        EXPECT_FALSE(detection.userMatched);
    }
    // The same language's verification recording must also pass without a user model.
    EXPECT_EQ(Verify(language, Sample(language, "verify.wav")), S_OK);
}

TEST_P(EachLanguage, AUserModelEnrolledForTheLanguageIsArmedForItAndDetects) {
    const Language& language = GetParam();
    StreamHolder model(CreateMemoryStream());
    ASSERT_EQ(Enroll(language, model.get()), S_OK);
    // Drops whatever enrolling logged, so the message looked for below can only come from the
    // arming.
    logger.Clear();
    const std::vector<uint8_t> block = Arm(language, model.get());
    EXPECT_TRUE(logger.Contains("[BuildArmingPatternData] Using user model."));
    int32_t threshold = 0;
    std::memcpy(&threshold, block.data() + 24, sizeof(threshold));
    // Together with the log line, this shows that the user model's threshold was put in the block
    // and not the predefined one.
    EXPECT_EQ(threshold, packs.Threshold(language, "user"));

    const std::vector<Detection> detections = Listen(block, model.get(), Sample(language, "stream.wav"));
    ExpectThePhrasesOfTheStream(language, detections);
    for (const Detection& detection : detections) {
        EXPECT_EQ(detection.language, language.id);
        EXPECT_TRUE(detection.userMatched);
    }
}

// Neither the predefined model nor a user model of one language answers the other language's
// phrase or speech in that language's demo recordings.
TEST_P(EachLanguage, TheOtherLanguagesPhraseIsNotDetected) {
    const Language& language = GetParam();
    const Language other = Other();
    StreamHolder empty(CreateMemoryStream());
    // Listen itself checks that the detector armed, so an empty result here means it listened and
    // found nothing, not that it never started.
    EXPECT_TRUE(Listen(Arm(language, empty.get()), empty.get(), Sample(other, "stream.wav")).empty());
    // The exact code is compared, so a call that fails with some other error does not pass as a
    // rejected phrase.
    EXPECT_EQ(Verify(language, Sample(other, "verify.wav")), E_FAIL);

    StreamHolder model(CreateMemoryStream());
    ASSERT_EQ(Enroll(language, model.get()), S_OK);
    // The user model is enrolled from this language's own takes, then hears the other language's
    // stream.
    EXPECT_TRUE(Listen(Arm(language, model.get()), model.get(), Sample(other, "stream.wav")).empty());
}

INSTANTIATE_TEST_SUITE_P(ShippedPacks, EachLanguage, ::testing::Values(kGerman, kEnglish), [](const auto& info) {
    // GoogleTest allows only letters, digits and underscores in these names, so the tags with
    // their hyphens cannot serve.
    return std::string(info.param.id == kGerman.id ? "German" : "English");
});

}  // namespace
