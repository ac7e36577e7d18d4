/*
 * Builds Json values and compares the text Dump makes of them byte for byte, since scripts read
 * exactly that text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/Json.h"

namespace {

using Kwd::Dump;
using Kwd::Json;

// Scripts and the documented examples read numbers with ten significant digits, keys in the order set.
TEST(JsonTest, KeepsKeyOrderAndTenDigitNumbers) {
    // Trailing zeros go after rounding: 11.552311897277832 is 11.55231190 to ten digits and prints
    // as 11.5523119.
    const Json json = {{"z", 3.0},
                       {"a", 11.552311897277832},
                       {"n", static_cast<double>(4.3398437f)},
                       {"i", -7},
                       {"u", static_cast<size_t>(1226408)},
                       {"big", 1e20},
                       {"list", {0.1, 7.9, true, nullptr}},
                       {"empty", Json::array()},
                       {"object", Json::object()}};
    EXPECT_EQ(Dump(json),
              "{\"z\":3,\"a\":11.5523119,\"n\":4.33984375,\"i\":-7,\"u\":1226408,\"big\":1e+20,"
              "\"list\":[0.1,7.9,true,null],\"empty\":[],\"object\":{}}");
}

TEST(JsonTest, NumbersJsonCannotHoldBecomeNull) {
    // JSON has no notation for NaN or the infinities, so printing them as words would make the
    // document unparsable.
    const Json json = {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    EXPECT_EQ(Dump(json), "[null,null,null]");
}

TEST(JsonTest, EscapesStringsAndReplacesBytesThatAreNotUtf8) {
    // The bytes 0xff and 0xfe never occur in UTF-8, so each becomes U+FFFD (ef bf bd), in a key as
    // in a value; the valid pair c3 a4 passes unchanged.
    const Json json = {{"file", "a\"b\\c\nd\re\tf\x01g"}, {"name", "bad\xffname.wav"}, {"k\xfe", "\xc3\xa4"}};
    const std::string text = Dump(json);
    EXPECT_EQ(text,
              "{\"file\":\"a\\\"b\\\\c\\nd\\re\\tf\\u0001g\",\"name\":\"bad\xef\xbf\xbdname.wav\","
              "\"k\xef\xbf\xbd\":\"\xc3\xa4\"}");
    EXPECT_TRUE(Json::accept(text));  // what a script reads is valid JSON
}

}  // namespace
