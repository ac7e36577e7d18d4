/*
 * Tests how ConfigurationReader loads model images and threshold files from disk. A shared fixture
 * gives every test a fresh folder, a capturing logger and a reader, and the parameterized suites
 * build on it. The tests write a file, preset the outputs with marker values, make one call or
 * more, then check the result, the outputs and the log. The markers matter as much as the result:
 * they show whether a failure left the caller's buffer pointer alone or set it to null. A refusal
 * must log exactly one line, and a successful load that checks the log expects none.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <ostream>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "configuration/ConfigurationReader.h"
#include "support/CapturingLogger.h"
#include "support/ConfigurationFolder.h"

namespace {

class ModelFiles : public ::testing::Test {
protected:
    ConfigurationFolder folder;
    CapturingLogger logger;
    // The configuration name is a placeholder here, as the tests pass folder and file name to each
    // call themselves.
    ConfigurationReader reader{"unused.xml", &logger};

    void ExpectOnlyLine(const std::string& text, CapturingLogger::Form form) {
        // The ASSERT leaves this helper before entries[0] is read from an empty list. It does not
        // end the calling test.
        ASSERT_EQ(logger.entries.size(), 1u);
        EXPECT_EQ(logger.entries[0].text, text);
        EXPECT_EQ(logger.entries[0].level, 2);
        EXPECT_EQ(logger.entries[0].flag, 1);
        EXPECT_EQ(logger.entries[0].form, form);
    }
};

// A marker that is never dereferenced. Being neither null nor a real allocation, it tells "left
// alone" apart from "set to null".
uint8_t* const untouched = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(0x1234));

TEST_F(ModelFiles, LoadFileReadsTheWholeImageWithItsLength) {
    // The length is given because the image begins with a zero byte, at which a plain literal
    // would end. The CR LF pair and 0x1A would show a text-mode read on Windows.
    const std::string image("\x00\x01\xff\r\n\x1a rest", 10);
    folder.WriteFile("model.bin", image);
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(reader.LoadFile(folder.Directory(), "model.bin", &buffer, &size), S_OK);
    // The loaded image belongs to the caller and is freed with delete[], which this owner does
    // even if a later ASSERT leaves the test.
    std::unique_ptr<uint8_t[]> owned(buffer);
    ASSERT_EQ(size, image.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), image);
    EXPECT_TRUE(logger.entries.empty());
}

TEST_F(ModelFiles, LoadFileWithoutSizeStillHandsOutTheImage) {
    folder.WriteFile("model.bin", "abc");
    uint8_t* buffer = nullptr;
    // The size pointer is optional: null is accepted and the image is still handed out.
    ASSERT_EQ(reader.LoadFile(folder.Directory(), "model.bin", &buffer, nullptr), S_OK);
    std::unique_ptr<uint8_t[]> owned(buffer);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "abc");
}

TEST_F(ModelFiles, DirectoryEndingInBackslashStillOpens) {
    folder.WriteFile("model.bin", "abc");
    uint8_t* buffer = nullptr;
    // The folder already ends in a separator here, so joining it with the file name must cope with
    // a second one.
    ASSERT_EQ(reader.LoadFile(folder.Directory() + "\\", "model.bin", &buffer, nullptr), S_OK);
    delete[] buffer;
}

TEST_F(ModelFiles, MissingFileNamesTheFileOnly) {
    uint8_t* buffer = untouched;
    uint32_t size = 7;
    EXPECT_EQ(reader.LoadFile(folder.Directory(), "absent.bin", &buffer, &size), E_FAIL);
    // A file that cannot be opened leaves both outputs as they were, so callers cannot rely on
    // null to detect failure and must check the result.
    EXPECT_EQ(buffer, untouched);
    EXPECT_EQ(size, 7u);
    ExpectOnlyLine("[LoadFile] Failed to load file: absent.bin.", CapturingLogger::Form::Formatted);
}

TEST_F(ModelFiles, FolderIsNoModelFile) {
    // Opening a folder can succeed on some systems, so it is tested apart from the missing file.
    // Both give the same message.
    std::filesystem::create_directory(folder.PathOf("sub"));
    uint8_t* buffer = untouched;
    EXPECT_EQ(reader.LoadFile(folder.Directory(), "sub", &buffer, nullptr), E_FAIL);
    EXPECT_EQ(buffer, untouched);
    ExpectOnlyLine("[LoadFile] Failed to load file: sub.", CapturingLogger::Form::Formatted);
}

TEST_F(ModelFiles, EmptyFileHasTwoBlanksBeforeIs) {
    folder.WriteFile("empty.bin", "");
    uint8_t* buffer = untouched;
    uint32_t size = 7;
    EXPECT_EQ(reader.LoadFile(folder.Directory(), "empty.bin", &buffer, &size), E_FAIL);
    EXPECT_EQ(buffer, untouched);
    EXPECT_EQ(size, 7u);
    // An empty file has a message of its own, and both blanks before "is" belong to the text that
    // is compared.
    ExpectOnlyLine("[LoadFile] The file: empty.bin  is empty.", CapturingLogger::Form::Formatted);
}

// Sparse files cost nothing on disk; read whole they would cost their length in memory on every
// call. Past the cap they are refused before any allocation, with the buffer untouched; at the cap
// they load (the engine, not the adapter, judges what is inside).
struct LengthCase {
    const char* name;
    uint64_t length;
    bool loads;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class FileLengths : public ModelFiles, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(FileLengths, AboveTheCapAreRefusedBeforeAllocation) {
    folder.WriteFile("big.bin", "");
    std::error_code error;
    // Growing an empty file sets its length without writing data. A file system that refuses the
    // length skips the case and does not fail it.
    std::filesystem::resize_file(folder.PathOf("big.bin"), GetParam().length, error);
    if (error) {
        GTEST_SKIP() << "this file system cannot hold a sparse file of " << GetParam().length << " bytes";
    }
    uint8_t* buffer = untouched;
    uint32_t size = 7;
    const HRESULT result = reader.LoadFile(folder.Directory(), "big.bin", &buffer, &size);
    if (GetParam().loads) {
        ASSERT_EQ(result, S_OK);
        std::unique_ptr<uint8_t[]> owned(buffer);
        EXPECT_EQ(size, GetParam().length);
        EXPECT_TRUE(logger.entries.empty());
        return;
    }
    EXPECT_EQ(result, E_FAIL);
    // The marker is still in place, so the refusal came before the buffer pointer was written. The
    // short-read test below expects null instead.
    EXPECT_EQ(buffer, untouched);
    EXPECT_EQ(size, 7u);
    ExpectOnlyLine("[LoadFile] Failed to load file: big.bin.", CapturingLogger::Form::Formatted);
}

// The first case is 4194304 bytes. Three GiB is 3221225472, which still fits an unsigned 32-bit
// size but would be negative in a signed one. The uint64_t operands keep the large shifts from
// overflowing int.
INSTANTIATE_TEST_SUITE_P(Cap, FileLengths,
                         ::testing::Values(LengthCase{"EngineLargestImage", 4u << 20, true},
                                           LengthCase{"AtTheCap", ConfigurationReader::maxModelFileBytes, true},
                                           LengthCase{"OneByteAbove", ConfigurationReader::maxModelFileBytes + 1,
                                                      false},
                                           LengthCase{"ThreeGiB", uint64_t{3} << 30, false},
                                           // Would read as 0 in the 32-bit size.
                                           LengthCase{"FourGiB", uint64_t{1} << 32, false}),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// Kernel attribute files announce a length of a page but deliver only their text: a real short read.
TEST_F(ModelFiles, ShortReadHandsOutNoPartialImage) {
    const std::filesystem::path attribute = "/sys/devices/system/cpu/online";
    std::error_code error;
    const auto announced = std::filesystem::file_size(attribute, error);
    std::ifstream probe(attribute, std::ios::binary);
    const std::string delivered((std::istreambuf_iterator<char>(probe)), std::istreambuf_iterator<char>());
    // The test needs a file whose announced size exceeds its content, for example 4096 bytes
    // announced and "0-7" with a line end delivered. Elsewhere it is skipped.
    if (error || announced <= delivered.size()) {
        GTEST_SKIP() << "no file here announces more bytes than it delivers";
    }
    uint8_t* buffer = untouched;
    uint32_t size = 7;
    EXPECT_EQ(reader.LoadFile("/sys/devices/system/cpu", "online", &buffer, &size), E_FAIL);
    // Null and not the marker: by the time the read falls short, the output pointer has been
    // written, and no partial image may stay in it. The size is still untouched.
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 7u);
    ExpectOnlyLine("[LoadFile] Failed to load file: online.", CapturingLogger::Form::Formatted);
}

// A FIFO named as a model file once hung the call until a writer came; a device never ends.
// Both are refused at once, without a read.
TEST_F(ModelFiles, FifoAndDeviceAreNoModelFiles) {
    ASSERT_EQ(mkfifo(folder.PathOf("pipe.bin").c_str(), 0600), 0);
    uint8_t* buffer = untouched;
    uint32_t size = 7;
    EXPECT_EQ(reader.LoadFile(folder.Directory(), "pipe.bin", &buffer, &size), E_FAIL);
    ExpectOnlyLine("[LoadFile] Failed to load file: pipe.bin.", CapturingLogger::Form::Formatted);
    // Cleared because ExpectOnlyLine demands exactly one entry and this test makes a second call.
    logger.entries.clear();
    EXPECT_EQ(reader.LoadFile("/dev", "zero", &buffer, &size), E_FAIL);
    ExpectOnlyLine("[LoadFile] Failed to load file: zero.", CapturingLogger::Form::Formatted);
    EXPECT_EQ(buffer, untouched);
    EXPECT_EQ(size, 7u);
}

// A symbolic link to a regular file is that file.
TEST_F(ModelFiles, LinkToAModelFileLoads) {
    folder.WriteFile("model.bin", "abc");
    std::filesystem::create_symlink(folder.PathOf("model.bin"), folder.PathOf("link.bin"));
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(reader.LoadFile(folder.Directory(), "link.bin", &buffer, &size), S_OK);
    std::unique_ptr<uint8_t[]> owned(buffer);
    EXPECT_EQ(size, 3u);
}
#endif

// The reference engine's frame: magic, version 1, total size at offset 8, CRC, then `body`.
std::string EngineImage(const char* magic, uint32_t declared, size_t length) {
    // Built with at least 12 bytes so that the header writes below stay in range, then cut at the
    // end. A length of 8 therefore yields magic and version without a size field.
    std::string image(std::max<size_t>(length, 12), 'x');
    image.replace(0, 4, magic, 4);
    image.replace(4, 4, std::string("\x01\0\0\0", 4));
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: 1200 is 0x4B0 and is stored as B0 04 00 00.
        image[8 + i] = static_cast<char>(declared >> (8 * i));
    }
    return image.substr(0, length);
}

// The content is the whole file, and loads says whether the reader must accept it.
struct ImageLengthCase {
    const char* name;
    std::string content;
    bool loads;
};

void PrintTo(const ImageLengthCase& c, std::ostream* os) { *os << c.name; }

class ImageLengths : public ModelFiles, public ::testing::WithParamInterface<ImageLengthCase> {};

// A file cut short by an interrupted update or a partial copy still declares its full size, and
// the engine, which receives no length, would read past its end.
TEST_P(ImageLengths, EngineImagesMustBeAsLongAsTheyDeclare) {
    folder.WriteFile("model.bin", GetParam().content);
    uint8_t* buffer = untouched;
    uint32_t size = 7;
    const HRESULT result = reader.LoadFile(folder.Directory(), "model.bin", &buffer, &size);
    if (GetParam().loads) {
        ASSERT_EQ(result, S_OK);
        std::unique_ptr<uint8_t[]> owned(buffer);
        EXPECT_EQ(size, GetParam().content.size());
        EXPECT_TRUE(logger.entries.empty());
    } else {
        EXPECT_EQ(result, E_FAIL);
        // A file refused for its declared length leaves null in the buffer, unlike one refused for
        // exceeding the cap, where the marker survives.
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(size, 7u);
        ExpectOnlyLine("[LoadFile] Failed to load file: model.bin.", CapturingLogger::Form::Formatted);
    }
}

// The engine's cases cover a file cut far short, one cut by only 4 bytes (1196 of 1200) and files
// too short to hold the size field. For a package, matching lengths are not enough: 12 declared
// and 12 present is still refused, and so are 68 bytes where 64 are declared.
INSTANTIATE_TEST_SUITE_P(
    Table, ImageLengths,
    ::testing::Values(ImageLengthCase{"WholeAcousticModel", EngineImage("KWAM", 1200, 1200), true},
                      ImageLengthCase{"AcousticModelCutTo1000", EngineImage("KWAM", 1200, 1000), false},
                      ImageLengthCase{"KeyphraseModelCutTo32", EngineImage("KWKP", 1200, 32), false},
                      ImageLengthCase{"KeyphraseModelCutTo8", EngineImage("KWKP", 1200, 8), false},
                      ImageLengthCase{"ZnormCutTo64", EngineImage("KWZN", 1200, 64), false},
                      ImageLengthCase{"PhraseModelOneWordShort", EngineImage("KWPM", 1200, 1196), false},
                      ImageLengthCase{"PackageOnlyItsMagic", "KWOV", false},
                      ImageLengthCase{"PackageHeaderDeclaringItself", EngineImage("KWOV", 12, 12), false},
                      ImageLengthCase{"PackageWithStrayBytesBehind", EngineImage("KWOV", 64, 68), false},
                      // Other engines' files are opaque: no size is looked for in them.
                      ImageLengthCase{"OtherEngineShortFile", "XYZ", true},
                      ImageLengthCase{"OtherEngineLooksCut", EngineImage("ABCD", 1200, 32), true},
                      ImageLengthCase{"LowerCaseMagicIsNotTheEngines", EngineImage("kwov", 1200, 32), true}),
    [](const ::testing::TestParamInfo<ImageLengthCase>& info) { return std::string(info.param.name); });

// The file's text and the value expected from it, in units of 1/256.
struct ThresholdCase {
    std::string content;
    int32_t threshold;
};

// Shown with visible line ends, since the text becomes part of each case's name.
void PrintTo(const ThresholdCase& c, std::ostream* os) {
    *os << '"';
    for (const char ch : c.content) {
        *os << (ch == '\n' ? "\\n" : ch == '\r' ? "\\r" : ch == '\t' ? "\\t" : std::string(1, ch));
    }
    *os << "\" -> " << c.threshold;
}

class ThresholdValues : public ModelFiles, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(ThresholdValues, RoundToUnitsOf256HalvesAwayFromZero) {
    folder.WriteFile("threshold.txt", GetParam().content);
    // A start value that no case expects, so a call that returns S_OK without writing the
    // threshold is caught.
    int32_t threshold = 12345;
    ASSERT_EQ(reader.ReadThresholdFile(folder.Directory(), "threshold.txt", &threshold), S_OK);
    EXPECT_EQ(threshold, GetParam().threshold);
    EXPECT_TRUE(logger.entries.empty());
}

// The number is multiplied by 256, so -2.75 gives -704. 0.001953125 is exactly half a unit and
// must give 1, which rules out rounding halves to even; its negative must give -1, which rules out
// rounding halves up. Text behind the first number is ignored, and text without a usable number,
// "inf" included, counts as 0 with S_OK. The last two cases land exactly on the 32-bit limits.
INSTANTIATE_TEST_SUITE_P(
    Table, ThresholdValues,
    ::testing::Values(ThresholdCase{"1", 256}, ThresholdCase{"1.0", 256}, ThresholdCase{"0.5", 128},
                      ThresholdCase{"-2.75", -704}, ThresholdCase{"0.001953125", 1}, ThresholdCase{"-0.001953125", -1},
                      ThresholdCase{"0.005859375", 2}, ThresholdCase{"-0.005859375", -2}, ThresholdCase{"-0.5", -128},
                      ThresholdCase{"0", 0}, ThresholdCase{"1.0 extra", 256}, ThresholdCase{"1.0\n7\n", 256},
                      ThresholdCase{" \r\n\t+1e1", 2560}, ThresholdCase{"", 0}, ThresholdCase{"x1", 0},
                      ThresholdCase{"inf", 0}, ThresholdCase{"8388607.99609375", std::numeric_limits<int32_t>::max()},
                      ThresholdCase{"-8388608", std::numeric_limits<int32_t>::min()}));

class ThresholdOutOfRange : public ModelFiles, public ::testing::WithParamInterface<std::string> {};

// Past the 32-bit range the file is refused rather than silently clamped or wrapped.
TEST_P(ThresholdOutOfRange, IsRefused) {
    folder.WriteFile("threshold.txt", GetParam());
    int32_t threshold = 12345;
    EXPECT_EQ(reader.ReadThresholdFile(folder.Directory(), "threshold.txt", &threshold), E_FAIL);
    // A refusal must leave the caller's earlier threshold in force.
    EXPECT_EQ(threshold, 12345);
    ExpectOnlyLine("[ReadThresholdFile] Threshold value out of range.", CapturingLogger::Form::Plain);
}

// The limit applies after rounding: 8388607.998046875 times 256 is 2147483647.5, which rounds to
// one past the largest 32-bit value. The negative case passes the lower limit by the same half
// unit. 1e300 still fits a double, while 1e400 does not, so both ways of being too large are
// covered.
INSTANTIATE_TEST_SUITE_P(Table, ThresholdOutOfRange,
                         ::testing::Values("8388607.998046875", "8388608", "-8388608.001953125", "1e300", "1e400",
                                           "-1e400"));

TEST_F(ModelFiles, MissingThresholdFileLeavesTheThreshold) {
    int32_t threshold = 12345;
    // A missing file is an error, whereas an existing empty one reads as threshold 0.
    EXPECT_EQ(reader.ReadThresholdFile(folder.Directory(), "absent.txt", &threshold), E_FAIL);
    EXPECT_EQ(threshold, 12345);
    ExpectOnlyLine("[ReadThresholdFile] Failed to open threshold file.", CapturingLogger::Form::Plain);
}

// A folder opens on some systems and then reads as "no number": it must not pass for threshold 0.
TEST_F(ModelFiles, FolderIsNoThresholdFile) {
    int32_t threshold = 12345;
    // The name "." makes the joined path lead to the folder itself.
    EXPECT_EQ(reader.ReadThresholdFile(folder.Directory(), ".", &threshold), E_FAIL);
    EXPECT_EQ(threshold, 12345);
    ExpectOnlyLine("[ReadThresholdFile] Failed to open threshold file.", CapturingLogger::Form::Plain);
}

}  // namespace
