/*
 * Tests the text helpers: AnsiToWide and WideToAnsi convert between UTF-8 bytes and UTF-16 in both
 * directions and put U+FFFD in place of ill-formed input; GetModuleDirectory gives this
 * executable's folder; FormatErrorText formats printf-style with a length cap; and ReportThrottle
 * admits the first event and then one per period while counting them all.
 */
#include "app/common.h"
#include "platform/system/debug.h"
#include "platform/system/paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

namespace {

struct TextCase {
    const char* name;
    std::string bytes;
    std::u16string wide;
};

class TextRoundTrip : public ::testing::TestWithParam<TextCase> { };

TEST_P(TextRoundTrip, ConvertsBothWays)
{
    EXPECT_EQ(AnsiToWide(GetParam().bytes), GetParam().wide);
    EXPECT_EQ(WideToAnsi(GetParam().wide), GetParam().bytes);
}

// The astral character becomes a surrogate pair in UTF-16, and the embedded NUL uses length-given
// strings, so conversion must not stop at a NUL.
INSTANTIATE_TEST_SUITE_P(Text, TextRoundTrip,
    ::testing::Values(TextCase {"empty", "", u""}, TextCase {"ascii", "C:/pic", u"C:/pic"},
        TextCase {"chinese", "\xE5\x9B\xBE\xE7\x89\x87", u"图片"}, TextCase {"latin", "caf\xC3\xA9", u"café"},
        TextCase {"astral", "\xF0\x9F\x93\xB7", u"\U0001F4F7"},
        TextCase {"nul inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)}),
    [](const auto& info) {
        // Characters other than letters and digits become '_': "nul inside" becomes nul_inside.
        std::string name = info.param.name;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(Text, IllFormedInputBecomesReplacementCharacters)
{
    // The literal is split so that the hex escape stops at \xFF instead of swallowing the b.
    EXPECT_EQ(AnsiToWide("a\xFF"
                         "b"),
        u"a\uFFFDb");
    EXPECT_EQ(AnsiToWide("\xE5\x9B"), u"\uFFFD"); // cut short
    // Each byte of the overlong pair gets its own U+FFFD, while the cut-short sequence above gives
    // only one.
    EXPECT_EQ(AnsiToWide("\xC0\x80"), u"\uFFFD\uFFFD"); // overlong
    EXPECT_EQ(AnsiToWide("\xED\xA0\x80"), u"\uFFFD"); // encoded surrogate
    // A lone high surrogate becomes EF BF BD, the UTF-8 bytes of U+FFFD.
    EXPECT_EQ(WideToAnsi(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(Text, ModuleDirectoryIsTheFolderOfThisExecutable)
{
    std::u16string folder = GetModuleDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), u'/');
    std::string exe = sys::ModuleFileName();
    // The folder followed by the executable's file name must rebuild the full path.
    EXPECT_EQ(WideToAnsi(folder) + exe.substr(exe.rfind('/') + 1), exe);
}

// Packs the variadic arguments into the va_list that FormatErrorText takes.
std::u16string Format(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string text = FormatErrorText(format, args);
    va_end(args);
    return text;
}

TEST(Text, ErrorTextIsFormattedAndCutAt1022Characters)
{
    // The %s argument is read as UTF-8 bytes and appears converted in the wide result.
    EXPECT_EQ(Format(u"code %d: %s", 7, "\xE9\x94\x99"), u"code 7: 错");
    std::string longText(3000, 'x');
    // 3000 characters of input are cut to 1022.
    EXPECT_EQ(Format(u"%s", longText.c_str()).size(), 1022u);
}

// A report of something that happens many times a second: the first event,
// then one a period, each with the count so far.
TEST(ReportThrottle, LetsTheFirstEventThroughThenOneAPeriod)
{
    sys::ReportThrottle throttle(std::chrono::milliseconds(200));
    uint64_t total = 0;
    // admit counts every call into total but returns true only for the first and then once each
    // 200 ms: calls 2 and 3 are refused, and the fourth, after 250 ms, is admitted with total 4.
    EXPECT_TRUE(throttle.admit(total));
    EXPECT_EQ(total, 1u);
    EXPECT_FALSE(throttle.admit(total));
    EXPECT_FALSE(throttle.admit(total));
    EXPECT_EQ(total, 3u);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_TRUE(throttle.admit(total));
    EXPECT_EQ(total, 4u);
    EXPECT_FALSE(throttle.admit(total));
}

} // namespace
