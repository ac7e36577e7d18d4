/*
 * Checks what a configuration reader returns per language: detection thresholds, enrollment images
 * and the predefined model. The fixture configures and preloads 1033 and 1031, and tests then
 * change or remove files behind the reader to tell a remembered model from a fresh read. The
 * reader remembers one predefined model at a time; a request for another language or an enrollment
 * drops it. Model buffers belong to the caller, so the tests wrap them in a smart pointer or
 * delete them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "ReaderFixture.h"

namespace {

// Differs from the content the folder normally writes, so the returned text alone tells whether
// the file was read again.
const std::string changed = "changed image";

class LanguageQueries : public ReaderFixture {
protected:
    // The predefined model handed out for a language, or "" after a failure.
    std::string Predefined(uint16_t id, HRESULT expected = S_OK) {
        uint8_t* buffer = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(reader->GetPredefinedModel(id, &buffer, &size), expected);
        // The buffer is an array owned by the caller, hence the array form with delete[]. The
        // string returned below is copied before this owner goes out of scope.
        std::unique_ptr<uint8_t[]> owned(buffer);
        if (FAILED(expected)) {
            EXPECT_EQ(buffer, nullptr);
            return "";
        }
        return std::string(reinterpret_cast<const char*>(buffer), size);
    }

    // Enrollment images come without a length, so the length of the expected content is used and
    // the comparison covers just that many bytes. A null image becomes an empty string, which
    // cannot match a file that has content.
    static std::string Image(const std::unique_ptr<uint8_t[]>& image, const std::string& fileName) {
        return image == nullptr ? ""
                                : std::string(reinterpret_cast<const char*>(image.get()),
                                              ConfigurationFolder::ContentOf(fileName).size());
    }

    void SetUp() override {
        Configure({1033, 1031});
        // Preloading has to follow Configure, since it reads what Configure has written. The fatal
        // assertion keeps the test body from running against a reader that is not loaded.
        ASSERT_EQ(Preload(), S_OK);
    }
};

TEST_F(LanguageQueries, DetectionParametersCarryThresholdsUnchanged) {
    ConfigurationFolder::Language language;
    language.id = 2057;
    language.predefinedThreshold = "1.0";
    language.userThreshold = "0.5";
    language.qualityThreshold = "30";
    folder.AddLanguage(language);
    // The language is added after SetUp has already preloaded, so the configuration must be
    // written and loaded once more before 2057 is known.
    folder.WriteConfiguration();
    ASSERT_EQ(Preload(), S_OK);

    // The starting values differ from all the expected ones, so a field that is never filled in
    // makes the test fail.
    KOVRA_WOV_DETECTION_PARAMETERS parameters{1, 2, 3};
    reader->GetDetectionParameters(2057, &parameters);
    // The two keyword thresholds are held in units of 1/256: 1.0 becomes 256 and 0.5 becomes 128.
    // The quality threshold is a plain integer and stays 30.
    EXPECT_EQ(parameters.PredefinedKpdThreshold, 256);
    EXPECT_EQ(parameters.UserDefinedKpdThreshold, 128);
    EXPECT_EQ(parameters.QualityThreshold, 30u);
}

TEST_F(LanguageQueries, EnrollmentParametersHoldTheThreeImages) {
    EnrollmentParameters parameters;
    ASSERT_EQ(reader->GetEnrollmentParameters(1031, &parameters), S_OK);
    EXPECT_EQ(Image(parameters.keyphraseModel, ConfigurationFolder::KeyphraseFile(1031)),
              ConfigurationFolder::ContentOf(ConfigurationFolder::KeyphraseFile(1031)));
    EXPECT_EQ(Image(parameters.acousticModel, ConfigurationFolder::AcousticFile(1031)),
              ConfigurationFolder::ContentOf(ConfigurationFolder::AcousticFile(1031)));
    EXPECT_EQ(Image(parameters.znormPopulation, ConfigurationFolder::ZnormFile(1031)),
              ConfigurationFolder::ContentOf(ConfigurationFolder::ZnormFile(1031)));
    EXPECT_EQ(parameters.reservedModel, nullptr);
    EXPECT_TRUE(logger.entries.empty());
}

TEST_F(LanguageQueries, MissingAcousticModelStopsBeforeTheNormalization) {
    folder.RemoveFile(ConfigurationFolder::AcousticFile(1033));
    EnrollmentParameters parameters;
    EXPECT_EQ(reader->GetEnrollmentParameters(1033, &parameters), E_FAIL);
    // Images are loaded in the order keyphrase, acoustic, normalization. The keyphrase image
    // loaded before the failure stays in the structure, which frees it, and the single log entry
    // shows that nothing after the acoustic model was reported.
    EXPECT_NE(parameters.keyphraseModel, nullptr);
    EXPECT_EQ(parameters.acousticModel, nullptr);
    EXPECT_EQ(parameters.znormPopulation, nullptr);
    ASSERT_EQ(logger.entries.size(), 1u);
    EXPECT_EQ(logger.entries[0].text,
              "[LoadFile] Failed to load file: " + ConfigurationFolder::AcousticFile(1033) + ".");
    EXPECT_EQ(logger.entries[0].level, 2);
    EXPECT_EQ(logger.entries[0].flag, 1);
}

TEST_F(LanguageQueries, PredefinedModelIsTheFileImage) {
    EXPECT_EQ(Predefined(1033), ConfigurationFolder::ContentOf(ConfigurationFolder::FwBlobFile(1033)));
    EXPECT_TRUE(logger.entries.empty());
}

TEST_F(LanguageQueries, CachedModelIsNeitherReadAgainNorShared) {
    uint8_t* first = nullptr;
    uint8_t* second = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(reader->GetPredefinedModel(1033, &first, &size), S_OK);
    std::unique_ptr<uint8_t[]> ownedFirst(first);
    // With the file gone, the second request can succeed only from memory.
    folder.RemoveFile(ConfigurationFolder::FwBlobFile(1033));
    size = 0;
    ASSERT_EQ(reader->GetPredefinedModel(1033, &second, &size), S_OK);
    std::unique_ptr<uint8_t[]> ownedSecond(second);

    // Each caller frees its own buffer, so the reader has to hand out a fresh copy; a shared
    // pointer would be deleted twice here.
    EXPECT_NE(first, second);
    const std::string expected = ConfigurationFolder::ContentOf(ConfigurationFolder::FwBlobFile(1033));
    ASSERT_EQ(size, expected.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second), size), expected);
    EXPECT_TRUE(logger.entries.empty());
}

// One row of the cache table: between runs after the first request for 1033, and readAgain tells
// whether the second request must see the changed file.
struct CacheCase {
    std::string name;
    std::function<void(ConfigurationReader&, ConfigurationFolder&)> between;
    bool readAgain;
};

void PrintTo(const CacheCase& c, std::ostream* os) { *os << c.name; }

// Ignores the result on purpose, so it also serves for a load that fails; the buffer then stays
// null, and delete[] accepts null.
void Arm(ConfigurationReader& reader, uint16_t id) {
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    reader.GetPredefinedModel(id, &buffer, &size);
    delete[] buffer;
}

void Enroll(ConfigurationReader& reader, uint16_t id) {
    EnrollmentParameters parameters;
    EXPECT_EQ(reader.GetEnrollmentParameters(id, &parameters), S_OK);
}

class PredefinedModelCache : public LanguageQueries, public ::testing::WithParamInterface<CacheCase> {};

// 1033 is armed, something happens, 1033's file changes, 1033 is armed again.
TEST_P(PredefinedModelCache, ReadsTheFileAgainOnlyAfterAnotherLanguageOrAnEnrollment) {
    const std::string original = ConfigurationFolder::ContentOf(ConfigurationFolder::FwBlobFile(1033));
    ASSERT_EQ(Predefined(1033), original);
    // This step runs before the file changes. If it made the reader load 1033 itself, the old
    // content would be remembered and the final comparison would show it.
    GetParam().between(*reader, folder);
    folder.WriteFile(ConfigurationFolder::FwBlobFile(1033), changed);
    EXPECT_EQ(Predefined(1033), GetParam().readAgain ? changed : original);
}

// Repeating 1033 or asking for its detection parameters keeps the remembered model. Another
// language or any enrollment, even one for 1033 itself, drops it. The last argument turns the row
// names into test names, so they may contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, PredefinedModelCache,
    ::testing::Values(
        CacheCase{"Nothing", [](ConfigurationReader&, ConfigurationFolder&) {}, false},
        CacheCase{"SameLanguage", [](ConfigurationReader& r, ConfigurationFolder&) { Arm(r, 1033); }, false},
        CacheCase{"DetectionParameters",
                  [](ConfigurationReader& r, ConfigurationFolder&) {
                      KOVRA_WOV_DETECTION_PARAMETERS parameters{};
                      r.GetDetectionParameters(1033, &parameters);
                  },
                  false},
        CacheCase{"OtherLanguage", [](ConfigurationReader& r, ConfigurationFolder&) { Arm(r, 1031); }, true},
        CacheCase{"FailedLoadOfOtherLanguage",
                  [](ConfigurationReader& r, ConfigurationFolder& f) {
                      // The load for 1031 fails and has nothing to put in place of 1033's model,
                      // yet that model must be gone afterwards.
                      f.RemoveFile(ConfigurationFolder::FwBlobFile(1031));
                      Arm(r, 1031);
                  },
                  true},
        CacheCase{"EnrollmentSameLanguage", [](ConfigurationReader& r, ConfigurationFolder&) { Enroll(r, 1033); },
                  true},
        CacheCase{"EnrollmentOtherLanguage", [](ConfigurationReader& r, ConfigurationFolder&) { Enroll(r, 1031); },
                  true},
        CacheCase{"FailedEnrollment",
                  [](ConfigurationReader& r, ConfigurationFolder& f) {
                      // The keyphrase model is the first image an enrollment loads, so even one
                      // that fails at its first step drops the remembered model.
                      f.RemoveFile(ConfigurationFolder::KeyphraseFile(1031));
                      EnrollmentParameters parameters;
                      EXPECT_EQ(r.GetEnrollmentParameters(1031, &parameters), E_FAIL);
                  },
                  true}),
    [](const ::testing::TestParamInfo<CacheCase>& info) { return info.param.name; });

TEST_F(LanguageQueries, FailedLoadLeavesTheCacheEmpty) {
    folder.RemoveFile(ConfigurationFolder::FwBlobFile(1033));
    Predefined(1033, E_FAIL);
    EXPECT_EQ(
        logger.Texts(),
        (std::vector<std::string>{"[LoadFile] Failed to load file: " + ConfigurationFolder::FwBlobFile(1033) + "."}));
    // Had the failure been remembered, this second request would fail too; instead it must find
    // the file that now exists.
    folder.WriteFile(ConfigurationFolder::FwBlobFile(1033), changed);
    EXPECT_EQ(Predefined(1033), changed);
}

TEST_F(LanguageQueries, EmptyPredefinedModelIsRefused) {
    folder.WriteFile(ConfigurationFolder::FwBlobFile(1031), "");
    uint8_t* buffer = nullptr;
    uint32_t size = 99;
    EXPECT_EQ(reader->GetPredefinedModel(1031, &buffer, &size), E_FAIL);
    EXPECT_EQ(buffer, nullptr);
    // On refusal the size is not written, so the 99 set above survives.
    EXPECT_EQ(size, 99u);
    EXPECT_EQ(
        logger.Texts(),
        (std::vector<std::string>{"[LoadFile] The file: " + ConfigurationFolder::FwBlobFile(1031) + "  is empty."}));
}

// 0xFFFF is also what an empty cache holds: the first request must still read the file.
TEST_F(LanguageQueries, LanguageFfffIsNotMistakenForTheEmptyCache) {
    Configure({0xFFFF});
    ASSERT_EQ(Preload(), S_OK);
    ASSERT_TRUE(reader->IsLanguageConfigured(0xFFFF));
    const std::string expected = ConfigurationFolder::ContentOf(ConfigurationFolder::FwBlobFile(0xFFFF));
    EXPECT_EQ(Predefined(0xFFFF), expected);
    // Enrollment empties the cache, which then holds 0xFFFF as its marker. Comparing identifiers
    // alone would take that for a hit, so the changed file shows that the reader also knows
    // whether a model is present.
    Enroll(*reader, 0xFFFF);
    folder.WriteFile(ConfigurationFolder::FwBlobFile(0xFFFF), changed);
    EXPECT_EQ(Predefined(0xFFFF), changed);
    // The opposite case: once the model is loaded, 0xFFFF must count as a real hit, because the
    // file can no longer be read.
    folder.RemoveFile(ConfigurationFolder::FwBlobFile(0xFFFF));
    EXPECT_EQ(Predefined(0xFFFF), changed);
}

TEST_F(LanguageQueries, UnconfiguredLanguageIsRefusedWithoutOutputs) {
    uint8_t* buffer = nullptr;
    uint32_t size = 99;
    // A language missing from the configuration gives E_INVALIDARG, whereas a configured one whose
    // file cannot be loaded gives E_FAIL.
    EXPECT_EQ(reader->GetPredefinedModel(2057, &buffer, &size), E_INVALIDARG);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 99u);
    EnrollmentParameters parameters;
    EXPECT_EQ(reader->GetEnrollmentParameters(2057, &parameters), E_INVALIDARG);
    EXPECT_EQ(parameters.keyphraseModel, nullptr);
    KOVRA_WOV_DETECTION_PARAMETERS detection{1, 2, 3};
    // No result is examined for this call; the refusal shows only in the three fields keeping
    // their starting values 1, 2 and 3.
    reader->GetDetectionParameters(2057, &detection);
    EXPECT_EQ(detection.PredefinedKpdThreshold, 1);
    EXPECT_EQ(detection.UserDefinedKpdThreshold, 2);
    EXPECT_EQ(detection.QualityThreshold, 3u);
}

}  // namespace
