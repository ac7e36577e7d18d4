/*
 * Each test builds a configuration folder, runs PreloadConfiguration on a reader over it and
 * checks the result code, the logged lines and the table the reader ends up with. The failure
 * table starts from a configuration that loads, damages one thing through a stored function and
 * compares the complete log with what that damage should produce. Further groups cover a logger
 * that throws, successful loads, colliding language identifiers and the first line of the
 * constraints file. The folder has to be in its final state before Preload() is called, because
 * that call creates the reader and loads at once.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ReaderFixture.h"

namespace {

using Form = CapturingLogger::Form;

// Returns void because ASSERT_NE leaves the function with a plain return. That return ends only
// this function: a caller carries on with the text unchanged, while the test is already marked as
// failed. Insisting on a match keeps a case from passing without having damaged anything.
void Replace(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// Replaces the first occurrence of a piece of the configuration file.
std::function<void(ConfigurationFolder&)> Spoil(const std::string& from, const std::string& to) {
    // The strings are captured by copy because the lambda runs in the test body, long after the
    // arguments it was built from are gone.
    return [from, to](ConfigurationFolder& folder) {
        std::string xml = folder.ReadFile("configuration.xml");
        Replace(xml, from, to);
        folder.WriteConfigurationXml(xml);
    };
}

// Nothing is deleted when the case table is built; the returned function does it once the test has
// a folder to pass in.
std::function<void(ConfigurationFolder&)> Remove(const std::string& name) {
    return [name](ConfigurationFolder& folder) { folder.RemoveFile(name); };
}

std::function<void(ConfigurationFolder&)> Write(const std::string& name, const std::string& content) {
    return [name, content](ConfigurationFolder& folder) { folder.WriteFile(name, content); };
}

// One way to damage a good configuration and the log it must lead to. The function is kept rather
// than its effect, since each test has a folder of its own.
struct FailureCase {
    std::string name;
    std::function<void(ConfigurationFolder&)> spoil;
    std::string message;  // "{path}" stands for the configuration file's path
    Form form;
    std::string before;  // the line of the inner step that comes first, if any
};

// GoogleTest finds this overload through the namespace of the argument and uses it when it reports
// the parameter. It must stay in the same namespace as the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Ends right before the status, so a case appends the tinyxml2 error name and the closing full
// stop.
const std::string loadFailed = "[PreloadConfiguration] Failed to load configuration file: {path}. Status: ";
const std::string thresholdFailed = "[PreloadConfiguration] Failed to read threshold file.";
const std::string thresholdOpenFailed = "[ReadThresholdFile] Failed to open threshold file.";
// The limit in the text, 65536, is 64 * 1024; the case that exceeds it writes 64 * 1024 + 1
// characters before the line feed.
const std::string constraintsTooLong =
    "[PreloadConfiguration] Failed to read platform constraints file, its first line is longer than 65536 bytes.";

// The cases assume the configuration the test writes first: language 1033, then 1031. Spoil
// changes the first match only, so a pattern without an identifier in it, such as the quality
// threshold, hits the first entry that has it. Language numbers in the messages count from 1: with
// both languages stored, a bad third element is reported as 3. Parser status 1 is tinyxml2's code
// for a missing attribute, 2 the one for an attribute that does not convert to a number.
std::vector<FailureCase> FailureCases() {
    // Replacements keep the XML well formed unless the parse error is the point. Attributes are
    // renamed rather than cut out, and the endless-file case puts its own path first and lets an
    // extra attribute take over the old value, so the quotes still pair up. Cutting
    // constraints.txt from the end of its path leaves just the folder, which must fail like a
    // missing file.
    return {
        {"ConfigurationMissing", Remove("configuration.xml"), loadFailed + "XML_ERROR_FILE_NOT_FOUND.", Form::Formatted,
         ""},
        {"ConfigurationEmpty", Write("configuration.xml", ""), loadFailed + "XML_ERROR_EMPTY_DOCUMENT.",
         Form::Formatted, ""},
        {"RootNotClosed", Spoil("</configuration>", ""), loadFailed + "XML_ERROR_PARSING.", Form::Formatted, ""},
        // tinyxml2 accepts declarations and processing instructions only at document level.
        {"ProcessingInstructionUnderRoot", Spoil("<language id=\"1033\"", "<?tool run=\"no\"?>\n<language id=\"1033\""),
         loadFailed + "XML_ERROR_PARSING_DECLARATION.", Form::Formatted, ""},
        {"NoElementAtAll", Write("configuration.xml", "<?xml version=\"1.0\"?>\n<!-- nothing here -->\n"),
         "[PreloadConfiguration] Failed to load root element of DOM.", Form::Formatted, ""},
        {"RootWithoutDirectory", Spoil("directory=", "folder="),
         "[PreloadConfiguration] Failed to get model directory XML attribute.", Form::Plain, ""},
        {"RootWithoutConstraints", Spoil("constraints=", "limits="),
         "[PreloadConfiguration] Failed to get platform constraints XML attribute.", Form::Plain, ""},
        {"ConstraintsFileMissing", Remove("constraints.txt"),
         "[PreloadConfiguration] Failed to open platform constraints file.", Form::Plain, ""},
        {"ConstraintsPathIsAFolder", Spoil("constraints.txt\"", "\""),
         "[PreloadConfiguration] Failed to open platform constraints file.", Form::Plain, ""},
        {"ConstraintsLineBeyondTheLimit", Write("constraints.txt", std::string(64 * 1024 + 1, 'k') + "\nb=2\n"),
         constraintsTooLong, Form::Formatted, ""},
#ifndef _WIN32
        // A path naming an endless file: read up to the limit, not for ever.
        {"ConstraintsPathAnEndlessFile", Spoil("constraints=\"", "constraints=\"/dev/zero\" unused=\""),
         constraintsTooLong, Form::Formatted, ""},
#endif
        {"IdMissingAfterTwoStored", Spoil("</configuration>", "<language qualityThreshold=\"1\"/>\n</configuration>"),
         "[PreloadConfiguration] Failed to query ID attribute for language: 3. XML parser status: 1.", Form::Formatted,
         ""},
        {"IdNotANumber", Spoil("id=\"1033\"", "id=\"english\""),
         "[PreloadConfiguration] Failed to query ID attribute for language: 1. XML parser status: 2.", Form::Formatted,
         ""},
        {"SecondIdNotANumber", Spoil("id=\"1031\"", "id=\"\""),
         "[PreloadConfiguration] Failed to query ID attribute for language: 2. XML parser status: 2.", Form::Formatted,
         ""},
        {"OtherElementUnderRoot", Spoil("<language id=\"1033\"", "<note>a remark</note>\n<language id=\"1033\""),
         "[PreloadConfiguration] Failed to query ID attribute for language: 1. XML parser status: 1.", Form::Formatted,
         ""},
        {"QualityThresholdMissing", Spoil(" qualityThreshold=\"30\"", ""),
         "[PreloadConfiguration] Failed to get quality threshold XML element.", Form::Plain, ""},
        {"QualityThresholdNotANumber", Spoil("qualityThreshold=\"30\"", "qualityThreshold=\"high\""),
         "[PreloadConfiguration] Failed to get quality threshold XML element.", Form::Plain, ""},
        {"KeyphraseModelMissing", Spoil("<keyphraseModel>keyphrase_1033.bin</keyphraseModel>", ""),
         "[PreloadConfiguration] Failed to get keyphrase model XML element.", Form::Plain, ""},
        {"AcousticModelMissing", Spoil("<acousticModel>acoustic_1031.bin</acousticModel>", ""),
         "[PreloadConfiguration] Failed to get acoustic model XML element.", Form::Plain, ""},
        {"AcousticModelEmpty",
         Spoil("<acousticModel>acoustic_1033.bin</acousticModel>", "<acousticModel></acousticModel>"),
         "[PreloadConfiguration] Failed to get acoustic model XML element.", Form::Plain, ""},
        {"NormalizationMissing", Spoil("<znormPopulation>znorm_1033.bin</znormPopulation>", ""),
         "[PreloadConfiguration] Failed to get normalization XML element.", Form::Plain, ""},
        {"NormalizationHoldsAnElement", Spoil("<znormPopulation>znorm_1033.bin", "<znormPopulation><b/>znorm_1033.bin"),
         "[PreloadConfiguration] Failed to get normalization XML element.", Form::Plain, ""},
        {"PredefinedModelMissing", Spoil("<fwBlob>fwblob_1033.bin</fwBlob>", ""),
         "[PreloadConfiguration] Failed to get predefined model XML element.", Form::Plain, ""},
        {"PredefinedModelSelfClosed", Spoil("<fwBlob>fwblob_1033.bin</fwBlob>", "<fwBlob/>"),
         "[PreloadConfiguration] Failed to get predefined model XML element.", Form::Plain, ""},
        {"PredefinedThresholdMissing",
         Spoil("<preDefinedKpdSensitivity>predefined_1033.txt</preDefinedKpdSensitivity>", ""),
         "[PreloadConfiguration] Failed to get predefined KPD threshold XML element.", Form::Plain, ""},
        {"UserThresholdMissing", Spoil("<userDefinedKpdSensitivity>user_1031.txt</userDefinedKpdSensitivity>", ""),
         "[PreloadConfiguration] Failed to get user defined kpd sensitivity XML element.", Form::Plain, ""},
        {"PredefinedThresholdFileMissing", Remove("predefined_1033.txt"), thresholdFailed, Form::Plain,
         thresholdOpenFailed},
        {"UserThresholdFileMissing", Remove("user_1031.txt"), thresholdFailed, Form::Plain, thresholdOpenFailed},
        // Whitespace is kept, so a name between line breaks names no file.
        {"ThresholdNameBetweenLineBreaks", Spoil(">user_1033.txt<", ">\nuser_1033.txt\n<"), thresholdFailed,
         Form::Plain, thresholdOpenFailed},
        {"ThresholdOutOfRange", Write("predefined_1031.txt", "9000000"), thresholdFailed, Form::Plain,
         "[ReadThresholdFile] Threshold value out of range."},
    };
}

// The fixture brings the folder, the logger and the reader; the second base adds GetParam().
class PreloadFailure : public ReaderFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PreloadFailure, EndsTheLoadWithItsLine) {
    const FailureCase& c = GetParam();
    // The complete configuration comes first, since the damaging functions edit or delete files
    // that must already exist.
    Configure({1033, 1031});
    c.spoil(folder);

    EXPECT_EQ(Preload(), E_FAIL);

    std::string message = c.message;
    // The path differs with the folder each test gets, so it can be filled in only here. The 6
    // below is the length of the placeholder; messages without one are compared as they stand.
    const size_t placeholder = message.find("{path}");
    if (placeholder != std::string::npos) {
        message.replace(placeholder, 6, folder.ConfigurationPath());
    }
    // The whole log is compared, so an extra line, a missing one or a different order fails the
    // case. A missing threshold file, for example, must give the line of ReadThresholdFile first
    // and that of PreloadConfiguration second.
    std::vector<std::string> expected;
    if (!c.before.empty()) {
        expected.push_back(c.before);
    }
    expected.push_back(message);
    EXPECT_EQ(logger.Texts(), expected);
    // Stops the test here when nothing was logged, because back() on an empty vector is undefined.
    ASSERT_FALSE(logger.entries.empty());
    // The form is compared for the last line only, the one that ends the load; level and flag are
    // checked for the inner line as well.
    EXPECT_EQ(logger.entries.back().form, c.form);
    for (const auto& entry : logger.entries) {
        EXPECT_EQ(entry.level, 2);
        EXPECT_EQ(entry.flag, 1);
    }
}

// The case name becomes the end of the test name, as in
// Table/PreloadFailure.EndsTheLoadWithItsLine/IdNotANumber. GoogleTest requires these names to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, PreloadFailure, ::testing::ValuesIn(FailureCases()),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// A logger that fails inside the load shows the two exception handlers.
class ThrowingLogger : public CapturingLogger {
public:
    // Must be set before the first formatted line, as calling an empty std::function throws
    // std::bad_function_call instead of the intended exception.
    std::function<void()> raise;
    // Throws in place of recording, so the formatted line itself leaves no entry. Plain lines
    // still go to the base class, which is how the handlers' own reports can be read afterwards.
    void LogFormatted(int, int, const char*, ...) override { raise(); }
};

TEST(PreloadExceptions, AreCaughtAndReported) {
    ConfigurationFolder folder;
    ThrowingLogger logger;
    ConfigurationReader reader(folder.ConfigurationPath(), &logger);  // no configuration file: a formatted line

    // Derives from std::exception, so its message has to show up in the logged line.
    logger.raise = [] { throw std::runtime_error("disk full"); };
    EXPECT_EQ(reader.PreloadConfiguration(), E_FAIL);
    // An int has no std::exception base and can be caught only by a handler for anything else,
    // which has no message to report.
    logger.raise = [] { throw 7; };
    EXPECT_EQ(reader.PreloadConfiguration(), E_FAIL);

    // One logger serves both loads, so the lines of the two handlers stand one after the other.
    EXPECT_EQ(logger.Texts(),
              (std::vector<std::string>{"[PreloadConfiguration] Unexpected exception! Message: disk full",
                                        "[PreloadConfiguration] Unknown exception occurred!"}));
    for (const auto& entry : logger.entries) {
        EXPECT_EQ(entry.level, 2);
        EXPECT_EQ(entry.flag, 1);
        EXPECT_EQ(entry.form, Form::Plain);
    }
}

// Adds nothing to the fixture; it gives the tests of successful loads a suite name of their own.
class Loading : public ReaderFixture {};

TEST_F(Loading, FillsTheTableInAscendingOrder) {
    ConfigurationFolder::Language language;
    // The identifiers are added out of order on purpose, so that the ascending result cannot
    // simply be the order of the file.
    for (const uint32_t id : {1033u, 1031u, 2057u}) {
        language.id = id;
        // Gives each language a threshold of its own: 1031 % 100 is 31, the value expected for the
        // German record below, while 1033 gets 33 and 2057 gets 57.
        language.qualityThreshold = std::to_string(id % 100);
        folder.AddLanguage(language);
    }
    // Has to be set before WriteConfiguration for the written files to carry it.
    folder.constraintsLine = "limits: 12 blocks";
    folder.WriteConfiguration();

    ASSERT_EQ(Preload(), S_OK);
    EXPECT_TRUE(logger.entries.empty());
    std::vector<uint16_t> ids;
    // Walks the table in its own order, so the comparison checks the sorting as well as the set of
    // identifiers.
    for (const auto& [id, record] : reader->Languages()) {
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<uint16_t>{1031, 1033, 2057}));
    EXPECT_TRUE(reader->IsLanguageConfigured(2057));
    EXPECT_FALSE(reader->IsLanguageConfigured(1032));
    EXPECT_EQ(reader->Constraints(), "limits: 12 blocks");

    const LanguageConfiguration& german = reader->Languages().at(1031);
    EXPECT_EQ(german.keyphraseModel, ConfigurationFolder::KeyphraseFile(1031));
    EXPECT_EQ(german.acousticModel, ConfigurationFolder::AcousticFile(1031));
    EXPECT_EQ(german.znormPopulation, ConfigurationFolder::ZnormFile(1031));
    EXPECT_EQ(german.fwBlob, ConfigurationFolder::FwBlobFile(1031));
    EXPECT_EQ(german.qualityThreshold, 31);
    // Sensitivities are stored in steps of 1/256, as the threshold texts in the other tests show:
    // 1.0 becomes 256 and 0.25 becomes 64. The 512 here is therefore 2.0 and the 384 below is 1.5.
    EXPECT_EQ(german.preDefinedKpdSensitivity, 512);
    EXPECT_EQ(german.userDefinedKpdSensitivity, 384);
}

// A root with no language elements is a successful load, not an error; the table just stays empty.
TEST_F(Loading, RootWithoutEntriesGivesAnEmptyTable) {
    Configure({});
    ASSERT_EQ(Preload(), S_OK);
    EXPECT_TRUE(reader->Languages().empty());
}

TEST_F(Loading, CommentUnderTheRootIsSkipped) {
    Configure({1033});
    // The comment holds what looks like a language entry with identifier 1. Were it taken for an
    // element, the load would fail or the table would not have exactly one entry.
    WriteSpoilt("<language", "<!-- <language id=\"1\"/> -->\n<language");
    ASSERT_EQ(Preload(), S_OK);
    EXPECT_EQ(reader->Languages().size(), 1u);
}

// The parser turns &amp; into &, so the name in the XML must open the file a&b.txt. Its 0.25 times
// 256 gives the expected 64.
TEST_F(Loading, ReferencesInNamesAreDecoded) {
    Configure({1033});
    folder.WriteFile("a&b.txt", "0.25");
    WriteSpoilt(">predefined_1033.txt<", ">a&amp;b.txt<");
    ASSERT_EQ(Preload(), S_OK);
    EXPECT_EQ(reader->Languages().at(1033).preDefinedKpdSensitivity, 64);
}

// An unknown child between the two is passed over, and the second fwBlob neither replaces the
// first nor ends the load.
TEST_F(Loading, FirstChildOfEachNameCounts) {
    Configure({1033});
    WriteSpoilt("<fwBlob>fwblob_1033.bin</fwBlob>",
                "<fwBlob>first.bin</fwBlob><other>x</other><fwBlob>second.bin</fwBlob>");
    ASSERT_EQ(Preload(), S_OK);
    EXPECT_EQ(reader->Languages().at(1033).fwBlob, "first.bin");
}

// Two spellings of an identifier that lands on 1033. The table's keys have 16 bits, and 66569 is
// 65536 + 1033, so it shares its low 16 bits with 1033.
struct DuplicateCase {
    std::string name;
    std::string secondId;  // as written in the second entry, whose files are those of 66569
};

void PrintTo(const DuplicateCase& c, std::ostream* os) { *os << c.name; }

class DuplicateIds : public ReaderFixture, public ::testing::WithParamInterface<DuplicateCase> {
protected:
    // 1033 with thresholds 1.0 and 0.5, then an entry with files of its own and a colliding identifier.
    void WriteTwoEntries() {
        ConfigurationFolder::Language first;
        first.predefinedThreshold = "1.0";
        first.userThreshold = "0.5";
        folder.AddLanguage(first);
        ConfigurationFolder::Language second;
        second.id = 66569;
        second.predefinedThreshold = "3.0";
        folder.AddLanguage(second);
        folder.WriteConfiguration();
        // Only the identifier is rewritten, after the files for 66569 exist. The second entry
        // therefore keeps names of its own, and a test can tell whose values were stored. For the
        // case that uses 66569 the text stays as it was.
        WriteSpoilt("id=\"66569\"", "id=\"" + GetParam().secondId + "\"");
    }
};

// The first entry's 1.0 gives 256 and its 0.5 gives 128. Had the second replaced it, its 3.0 would
// show up as 768 and the model name would be that of 66569. The collision is not logged.
TEST_P(DuplicateIds, FirstEntryStays) {
    WriteTwoEntries();
    ASSERT_EQ(Preload(), S_OK);
    EXPECT_TRUE(logger.entries.empty());
    ASSERT_EQ(reader->Languages().size(), 1u);
    EXPECT_EQ(reader->Languages().at(1033).preDefinedKpdSensitivity, 256);
    EXPECT_EQ(reader->Languages().at(1033).userDefinedKpdSensitivity, 128);
    EXPECT_EQ(reader->Languages().at(1033).fwBlob, ConfigurationFolder::FwBlobFile(1033));
}

// The entry would be dropped as a duplicate, yet its missing threshold file still ends the load.
// Its files are thus read before the collision decides anything.
TEST_P(DuplicateIds, SecondEntryIsStillReadInFull) {
    WriteTwoEntries();
    folder.RemoveFile(ConfigurationFolder::UserThresholdFile(66569));
    EXPECT_EQ(Preload(), E_FAIL);
    EXPECT_EQ(logger.Texts(), (std::vector<std::string>{thresholdOpenFailed, thresholdFailed}));
}

// The element without an identifier is the third in the file but is reported as 2, because the
// number is the count of stored languages plus one and the duplicate was not stored.
TEST_P(DuplicateIds, LaterFailureCountsOnlyStoredLanguages) {
    WriteTwoEntries();
    WriteSpoilt("</configuration>", "<language/>\n</configuration>");
    EXPECT_EQ(Preload(), E_FAIL);
    EXPECT_EQ(logger.Texts(), (std::vector<std::string>{"[PreloadConfiguration] Failed to query ID attribute for "
                                                        "language: 2. XML parser status: 1."}));
}

INSTANTIATE_TEST_SUITE_P(Table, DuplicateIds,
                         ::testing::Values(DuplicateCase{"SameId", "1033"}, DuplicateCase{"SameLow16Bits", "66569"}),
                         [](const ::testing::TestParamInfo<DuplicateCase>& info) { return info.param.name; });

// What the constraints file contains and the text the reader must hand back for it.
struct ConstraintsCase {
    std::string name;
    std::string content;
    std::string line;
};

void PrintTo(const ConstraintsCase& c, std::ostream* os) { *os << c.name; }

class ConstraintsLine : public ReaderFixture, public ::testing::WithParamInterface<ConstraintsCase> {};

TEST_P(ConstraintsLine, IsTheFirstLineWithoutItsEnd) {
    Configure({1033});
    // Written after Configure so that this content is the one in place when the reader opens the
    // file.
    folder.WriteFile("constraints.txt", GetParam().content);
    ASSERT_EQ(Preload(), S_OK);
    EXPECT_EQ(reader->Constraints(), GetParam().line);
}

// The limit applies to the line without its ending: 65536 characters pass even when a carriage
// return and line feed follow, whereas one more character fails in the table above. An empty file
// and an empty first line both load and give an empty string, and blanks at either end of the line
// are kept.
INSTANTIATE_TEST_SUITE_P(
    Table, ConstraintsLine,
    ::testing::Values(ConstraintsCase{"NoLineFeed", "a=1 b=2", "a=1 b=2"},
                      ConstraintsCase{"LineFeed", "a=1\nb=2\n", "a=1"},
                      ConstraintsCase{"CarriageReturnLineFeed", "a=1\r\nb=2\r\n", "a=1"},
                      ConstraintsCase{"LeadingLineFeed", "\na=1\n", ""}, ConstraintsCase{"Empty", "", ""},
                      ConstraintsCase{"BlanksKept", "  a=1 \t\n", "  a=1 \t"},
                      ConstraintsCase{"AtTheLimit", std::string(64 * 1024, 'k') + "\nb=2", std::string(64 * 1024, 'k')},
                      ConstraintsCase{"AtTheLimitBeforeCarriageReturnLineFeed", std::string(64 * 1024, 'k') + "\r\n",
                                      std::string(64 * 1024, 'k')},
                      ConstraintsCase{"AtTheLimitWithoutLineFeed", std::string(64 * 1024, 'k'),
                                      std::string(64 * 1024, 'k')}),
    [](const ::testing::TestParamInfo<ConstraintsCase>& info) { return info.param.name; });

}  // namespace
