/*
 * Checks two text parsers against tables of inputs: one reads key=value limits into a Constraints,
 * the other a signed decimal into an int32_t. Each row gives the text, whether it must be accepted
 * and the values expected if it is.
 */
#include <gtest/gtest.h>

#include "api/Constraints.h"
#include "core/Diagnostics.h"

namespace Kwov {
namespace {

TEST(FirmwareConstraints, Parsing) {
    // Limits a text leaves out are expected at 4194304, 8 and 150. The accepted rows separate
    // entries by space, semicolon, comma, tab and line break, and the last of them counts
    // vendor=abc and flag as ignored. The zeros in refused rows are not compared.
    const struct {
        const char* text;
        bool ok;
        uint32_t maxPackageBytes, maxTemplates, maxTemplateFrames;
        size_t ignored;
    } cases[] = {
        {"", true, 4194304, 8, 150, 0},
        {"maxPackageBytes=65536", true, 65536, 8, 150, 0},
        {"maxPackageBytes=65536 maxTemplates=3;maxTemplateFrames=200", true, 65536, 3, 200, 0},
        {"  maxTemplates=4,\r\nvendor=abc\tflag", true, 4194304, 4, 150, 2},
        {"maxPackageBytes=abc", false, 0, 0, 0, 0},
        {"maxPackageBytes=", false, 0, 0, 0, 0},
        {"maxPackageBytes=-5", false, 0, 0, 0, 0},
        {"maxPackageBytes=99999999999", false, 0, 0, 0, 0},
        {"maxPackageBytes=8", false, 0, 0, 0, 0},
        {"maxTemplates=0", false, 0, 0, 0, 0},
        {"maxTemplates=17", false, 0, 0, 0, 0},
        {"maxTemplateFrames=9", false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Constraints out;
        out.maxTemplates = 99;  // untouched on failure
        std::vector<std::string> ignored;
        ASSERT_EQ(ParseConstraints(c.text, out, ignored), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(out.maxTemplates, 99u);
            continue;
        }
        EXPECT_EQ(out.maxPackageBytes, c.maxPackageBytes) << c.text;
        EXPECT_EQ(out.maxTemplates, c.maxTemplates) << c.text;
        EXPECT_EQ(out.maxTemplateFrames, c.maxTemplateFrames) << c.text;
        EXPECT_EQ(ignored.size(), c.ignored) << c.text;
    }
}

TEST(EngineDiagnostics, LevelText) {
    // The largest int32_t, 2147483647, parses and one more is refused. A leading plus is allowed,
    // but a lone sign, a leading space or trailing text is not.
    const struct {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {{"3", true, 3},          {"-2", true, -2}, {"0", true, 0},
                 {"+4", true, 4},         {"", false, 0},   {"-", false, 0},
                 {"3x", false, 0},        {" 3", false, 0}, {"2147483647", true, 2147483647},
                 {"2147483648", false, 0}};
    for (const auto& c : cases) {
        int32_t v = 0;
        ASSERT_EQ(ParseDecimal(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
    int32_t v = 0;
    EXPECT_FALSE(ParseDecimal(nullptr, v));
}

}  // namespace
}  // namespace Kwov
