/*
 * Checks how the text of a registry export turns into keys, values and a list of problems. Most
 * tests build the text in memory, parse it and compare paths, names, types and raw data bytes; the
 * last one goes through a file on disk and a stream that receives the problems. Malformed input is
 * put between good lines, so that a test shows both what is reported and what survives around it.
 */
#include <windows.h>

#include <platform/RegistryExportFile.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Platform::ParseRegistryExport;
using Platform::RegistryExport;

const std::string Header = "Windows Registry Editor Version 5.00\n\n";
const std::string Section = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovra\\KeywordDetectorAdapter]\n";

// Writes the low byte of a unit before the high one, so the result is little-endian on any host:
// 0x00E9 becomes E9 00. No terminator is added, which makes it fit for whole file bodies as well
// as for values.
std::vector<BYTE> Utf16(std::u16string_view text) {
    std::vector<BYTE> bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    return bytes;
}

// Text as Windows stores it: UTF-16LE and a zero unit.
std::vector<BYTE> Text(std::u16string_view text) {
    std::vector<BYTE> bytes = Utf16(text);
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

// One value line and what it must parse to. The name is empty for the @ line, which sets a key's
// default value.
struct ValueCase {
    std::string line;
    std::wstring name;
    DWORD type;
    std::vector<BYTE> data;
};

TEST(RegistryExportFileTest, ValueLinesOfEachKind) {
    // A dword is written as hex digits and stored little-endian: 0000000a gives 0a 00 00 00, and
    // fewer than eight digits are accepted. In hex(b) the parentheses hold the type number, 11 for
    // REG_QWORD. The last case ends its first physical line with a backslash and carries on after
    // a newline and two spaces.
    const ValueCase cases[] = {
        {R"("LoggerLevel"=dword:0000000a)", L"LoggerLevel", REG_DWORD, {0x0a, 0, 0, 0}},
        {R"("Big"=dword:FFFFFFFF)", L"Big", REG_DWORD, {0xff, 0xff, 0xff, 0xff}},
        {R"("Short"=dword:1)", L"Short", REG_DWORD, {1, 0, 0, 0}},
        {R"("Path"="C:\\dir \"x\"")", L"Path", REG_SZ, Text(u"C:\\dir \"x\"")},
        {R"("Empty"="")", L"Empty", REG_SZ, {0, 0}},
        {R"("Spaced" = "a")", L"Spaced", REG_SZ, Text(u"a")},
        {R"("Quote\"Name"="v")", L"Quote\"Name", REG_SZ, Text(u"v")},
        {R"(@="default")", L"", REG_SZ, Text(u"default")},
        {R"("Bytes"=hex:01,ab,FF)", L"Bytes", REG_BINARY, {0x01, 0xab, 0xff}},
        {R"("None"=hex:)", L"None", REG_BINARY, {}},
        {R"("Quad"=hex(b):01,00,00,00,00,00,00,00)", L"Quad", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}},
        {R"("Wrapped"=hex:01,02,\)"
         "\n  03,04",
         L"Wrapped",
         REG_BINARY,
         {1, 2, 3, 4}},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.line);
        const RegistryExport parsed = ParseRegistryExport(Header + Section + c.line + "\n");
        // The streamed message is evaluated only when the expectation fails, so front() is not
        // called on an empty list.
        EXPECT_TRUE(parsed.problems.empty()) << parsed.problems.front().reason;
        ASSERT_EQ(parsed.keys.size(), 1u);
        EXPECT_EQ(parsed.keys[0].path, L"SOFTWARE\\Kovra\\KeywordDetectorAdapter");
        ASSERT_EQ(parsed.keys[0].values.size(), 1u);
        EXPECT_EQ(parsed.keys[0].values[0].name, c.name);
        EXPECT_EQ(parsed.keys[0].values[0].type, c.type);
        EXPECT_EQ(parsed.keys[0].values[0].data, c.data);
    }
}

TEST(RegistryExportFileTest, MalformedValueLineIsReportedOnceAndSkipped) {
    // The first line has nine hex digits, one more than a dword can hold. These are raw literals,
    // so \n inside the quoted text is a backslash and a letter, an unknown escape and not a line
    // break. The "X"=- form, which regedit takes as a deletion, must be reported here too.
    const std::string badLines[] = {
        R"("X"=dword:123456789)",
        R"("X"=dword:zz)",
        R"("X"=dword:)",
        R"("X"="unterminated)",
        R"("X"="bad \n escape")",
        R"("X"="a" trailing)",
        R"("X")",
        R"("X"=)",
        R"("X"=-)",
        R"("X"=hex:1g)",
        R"("X"=hex(zz):01)",
        R"("X=1)",
        "garbage",
        R"("X"=qword:1)",
        "REGEDIT4",
    };
    for (const std::string& bad : badLines) {
        SCOPED_TRACE(bad);
        const RegistryExport parsed =
            ParseRegistryExport(Header + Section + "\"A\"=dword:1\n" + bad + "\n\"B\"=dword:2\n");
        ASSERT_EQ(parsed.problems.size(), 1u);
        EXPECT_EQ(parsed.problems[0].line, 5);
        ASSERT_EQ(parsed.keys.size(), 1u);
        ASSERT_EQ(parsed.keys[0].values.size(), 2u) << "the lines around a bad one are kept";
        EXPECT_EQ(parsed.keys[0].values[1].name, L"B");
    }
}

// A refused section line must still end the section before it. "B" then belongs nowhere and is
// dropped without a second problem, and the repeated Section opens a second entry in keys instead
// of extending the first.
TEST(RegistryExportFileTest, RejectedSectionDropsItsValuesSilently) {
    // Another root, a root that merely begins with the accepted name, a missing bracket, and the
    // deletion form with a minus.
    const std::string badSections[] = {
        "[HKEY_CURRENT_USER\\Software\\Kovra]",
        "[HKEY_LOCAL_MACHINE_X\\Software]",
        "[HKEY_LOCAL_MACHINE\\SOFTWARE",
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovra]",
    };
    for (const std::string& bad : badSections) {
        SCOPED_TRACE(bad);
        const RegistryExport parsed = ParseRegistryExport(Header + Section + "\"A\"=dword:1\n" + bad +
                                                          "\n\"B\"=dword:2\n" + Section + "\"C\"=dword:3\n");
        ASSERT_EQ(parsed.problems.size(), 1u);
        EXPECT_EQ(parsed.problems[0].line, 5);
        ASSERT_EQ(parsed.keys.size(), 2u);
        ASSERT_EQ(parsed.keys[0].values.size(), 1u) << "B must not land in the section before";
        ASSERT_EQ(parsed.keys[1].values.size(), 1u);
        EXPECT_EQ(parsed.keys[1].values[0].name, L"C");
    }
}

// The root name is accepted in lower case, a section path may end in a backslash, and a line
// holding just a tab counts as blank.
TEST(RegistryExportFileTest, CommentsBlankLinesCrLfAndNoHeader) {
    const RegistryExport parsed = ParseRegistryExport(
        "; settings for the detector\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovra\\KeywordDetectorAdapter]\r\n"
        "  ; level of the library's own log\r\n"
        "\"LoggerLevel\"=dword:00000005\r\n"
        "\t\r\n"
        "[hkey_local_machine\\SOFTWARE\\Other\\]\r\n"
        "\"LogToFile\"=dword:00000001\r\n");
    EXPECT_TRUE(parsed.problems.empty());
    ASSERT_EQ(parsed.keys.size(), 2u);
    ASSERT_EQ(parsed.keys[0].values.size(), 1u);
    EXPECT_EQ(parsed.keys[0].values[0].data, (std::vector<BYTE>{5, 0, 0, 0}));
    EXPECT_EQ(parsed.keys[1].values[0].name, L"LogToFile");
}

TEST(RegistryExportFileTest, ValueBeforeAnySectionIsReported) {
    const RegistryExport parsed = ParseRegistryExport(Header + "\"A\"=dword:1\n" + Section);
    ASSERT_EQ(parsed.problems.size(), 1u);
    // The value is reported at its own line and is not kept for the section that follows, which
    // stays empty.
    EXPECT_EQ(parsed.problems[0].line, 3);
    ASSERT_EQ(parsed.keys.size(), 1u);
    EXPECT_TRUE(parsed.keys[0].values.empty());
}

TEST(RegistryExportFileTest, Utf16LittleEndianWithBom) {
    const std::u16string text =
        u"Windows Registry Editor Version 5.00\r\n\r\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovra\\Gr\u00f6\u00dfe]\r\n"
        u"\"LoggerLevel\"=dword:00000003\r\n"
        u"\"Name\"=\"\u00e9\U0001F600\"\r\n";
    std::vector<BYTE> bytes = {0xFF, 0xFE};
    const std::vector<BYTE> body = Utf16(text);
    bytes.insert(bytes.end(), body.begin(), body.end());
    // The length is passed explicitly because UTF-16 text contains zero bytes, and a view made
    // from the pointer alone would end at the first of them.
    const RegistryExport parsed =
        ParseRegistryExport(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(parsed.problems.empty());
    ASSERT_EQ(parsed.keys.size(), 1u);
    EXPECT_EQ(parsed.keys[0].path, L"SOFTWARE\\Kovra\\Gr\u00f6\u00dfe");
    ASSERT_EQ(parsed.keys[0].values.size(), 2u);
    EXPECT_EQ(parsed.keys[0].values[0].data, (std::vector<BYTE>{3, 0, 0, 0}));
    // The second character is a surrogate pair, so the value is three units and a terminator, 8
    // bytes.
    EXPECT_EQ(parsed.keys[0].values[1].data, Text(u"\u00e9\U0001F600"));
}

TEST(RegistryExportFileTest, Utf8WithBomAndNonAsciiText) {
    const RegistryExport parsed = ParseRegistryExport("\xEF\xBB\xBF" + Header + Section + "\"Name\"=\"caf\xC3\xA9\"\n");
    EXPECT_TRUE(parsed.problems.empty());
    ASSERT_EQ(parsed.keys.size(), 1u);
    ASSERT_EQ(parsed.keys[0].values.size(), 1u);
    EXPECT_EQ(parsed.keys[0].values[0].data, Text(u"caf\u00e9"));
}

TEST(RegistryExportFileTest, FileProblemsNameTheFileAndLine) {
    const std::string path = ::testing::TempDir() + "kovra_platform_export_test.reg";
    {
        // The scope closes the stream, which flushes the text to disk before the reader opens the
        // file.
        std::ofstream file(path, std::ios::binary);
        file << Header << Section << "oops\n";
    }
    std::ostringstream problems;
    const RegistryExport parsed = Platform::ReadRegistryExportFile(path, problems);
    EXPECT_EQ(parsed.keys.size(), 1u);
    EXPECT_EQ(problems.str().find(path + ":4: "), 0u) << problems.str();
    // The first newline is also the last character, so exactly one line was written.
    EXPECT_EQ(problems.str().find('\n'), problems.str().size() - 1) << "reported once";
    std::remove(path.c_str());

    std::ostringstream missing;
    EXPECT_TRUE(Platform::ReadRegistryExportFile(path, missing).keys.empty());
    EXPECT_NE(missing.str().find(path), std::string::npos);

    // Opening and closing a temporary stream leaves a file of zero length.
    std::ofstream(path, std::ios::binary).close();
    std::ostringstream empty;
    EXPECT_TRUE(Platform::ReadRegistryExportFile(path, empty).keys.empty());
    EXPECT_EQ(empty.str(), "") << "an empty file is not an error";
    std::remove(path.c_str());
}

}  // namespace
