// Code-page conversion as the shell relies on it: CP932 round trips, the
// platform's return values and its buffer-too-small failures.
#include <gtest/gtest.h>

#include <string>

#include "app/platform/windows.h"

namespace {

// The length of -1 converts up to and including the terminating zero, so n counts that zero and n
// - 1 is the length of the text. Text needing more than 256 bytes makes n 0, which fails the
// expectation and returns an empty string rather than building one from a length of -1.
std::string ToDevice(const std::u16string& text) {
    char buffer[256];
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, buffer, sizeof buffer, nullptr, nullptr);
    EXPECT_GT(n, 0);
    return n > 0 ? std::string(buffer, size_t(n - 1)) : std::string();
}

// The mirror of ToDevice. The size passed is counted in wide characters, not bytes, hence 256 and
// not sizeof buffer.
std::u16string FromDevice(const std::string& bytes) {
    WCHAR buffer[256];
    int n = MultiByteToWideChar(CP_ACP, 0, bytes.c_str(), -1, buffer, 256);
    EXPECT_GT(n, 0);
    return n > 0 ? std::u16string(buffer, size_t(n - 1)) : std::u16string();
}

struct RoundTrip {
    const char* what;
    std::u16string wide;
    std::string device;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in RoundTrip's namespace. A
// failing case is then reported by its description instead of a dump of the object.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.what; }

class CodePageRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Each direction is checked against the literal in the table, not against the other's result, so
// two errors that cancel each other out still fail.
TEST_P(CodePageRoundTrip, BothWays) {
    const RoundTrip& c = GetParam();
    EXPECT_EQ(ToDevice(c.wide), c.device);
    EXPECT_EQ(FromDevice(c.device), c.wide);
}

// Halfwidth katakana take one byte each, 5 bytes for 5 characters here, while the kanji, hiragana
// and Cyrillic letters take two. CR and LF pass through as they are.
INSTANTIATE_TEST_SUITE_P(
    Cp932, CodePageRoundTrip,
    ::testing::Values(RoundTrip{"ascii", u"MECARD:N:", "MECARD:N:"},
                      RoundTrip{"kanji", u"日本", "\x93\xFA\x96\x7B"},
                      RoundTrip{"cyrillic", u"КвА", "\x84\x4B\x84\x72\x84\x40"},
                      RoundTrip{"halfwidth katakana", u"ﾖﾐｶﾞﾅ", "\xD6\xD0\xB6\xDE\xC5"},
                      RoundTrip{"hiragana and line break", u"あ\r\nい", "\x82\xA0\r\n\x82\xA2"},
                      RoundTrip{"empty", u"", ""}),
    [](const auto& info) {
        std::string name = info.param.what;
        // GoogleTest accepts only letters, digits and underscores in these names, so "halfwidth
        // katakana" becomes "halfwidth_katakana". Two descriptions must not become equal after
        // this replacement. The cast matters because isalnum is undefined for negative char
        // values.
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// The variable takes effect on the next call, without a restart, and a value that names no code
// page falls back to 932. The test ends with it unset because the other tests in this process
// expect CP932.
TEST(CodePages, DeviceCodePageIs932UnlessSetOtherwise) {
    EXPECT_EQ(GetACP(), 932u);
    ::setenv("KVADRIKS_CODEPAGE", "1251", 1);
    EXPECT_EQ(GetACP(), 1251u);
    char narrow[8];
    // Two single-byte letters and the zero make 3; in CP932 the same letters would need 5 bytes.
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, u"Кв", -1, narrow, 8, nullptr, nullptr), 3);
    EXPECT_EQ(std::string(narrow), "\xCA\xE2");
    ::setenv("KVADRIKS_CODEPAGE", "no such", 1);
    EXPECT_EQ(GetACP(), 932u);
    ::unsetenv("KVADRIKS_CODEPAGE");
    EXPECT_EQ(GetACP(), 932u);
}

// What each call returns for the lengths and sizes callers pass.
TEST(CodePages, ReturnValuesAndShortBuffers) {
    // The literal is split before "a" because that letter is a hex digit and would otherwise be
    // read as part of the \x7B escape.
    const char* device = "\x93\xFA\x96\x7B" "a";  // 日本a: 5 bytes, 3 wide characters
    WCHAR wide[8];
    char narrow[8];
    struct Case {
        const char* what;
        int sourceLength;
        int destinationSize;
        int result;
        DWORD error;  // checked when result is 0
    };
    // A source length of -1 counts the zero, giving 3 + 1 = 4; a length of 5 converts just those
    // bytes and gives 3. A destination size of 0 asks for the size needed and writes nothing.
    const Case toWide[] = {
        {"to its zero, zero counted", -1, 8, 4, 0},
        {"counted source, no zero added", 5, 8, 3, 0},
        {"size asked", -1, 0, 4, 0},
        {"size asked, counted source", 5, 0, 3, 0},
        {"one unit short for the zero", -1, 3, 0, ERROR_INSUFFICIENT_BUFFER},
        {"exact fit", -1, 4, 4, 0},
        {"empty counted source", 0, 8, 0, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : toWide) {
        SCOPED_TRACE(c.what);
        // Cleared first, so that an error left by an earlier case cannot pass for this one's.
        SetLastError(0);
        int n = MultiByteToWideChar(CP_ACP, 0, device, c.sourceLength, c.destinationSize ? wide : nullptr,
                                    c.destinationSize);
        EXPECT_EQ(n, c.result);
        if (c.result == 0) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    // The text takes 2 + 2 + 1 = 5 bytes, or 6 with its zero. In the last row two kanji need 4
    // bytes and get 3: the call fails as a whole rather than storing one and a half characters.
    const Case toNarrow[] = {
        {"to its zero, zero counted", -1, 8, 6, 0},
        {"counted source", 3, 8, 5, 0},
        {"size asked", -1, 0, 6, 0},
        {"one byte short", -1, 5, 0, ERROR_INSUFFICIENT_BUFFER},
        {"half a double-byte character short", 2, 3, 0, ERROR_INSUFFICIENT_BUFFER},
    };
    for (const Case& c : toNarrow) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        int n = WideCharToMultiByte(CP_ACP, 0, u"日本a", c.sourceLength, c.destinationSize ? narrow : nullptr,
                                    c.destinationSize, nullptr, nullptr);
        EXPECT_EQ(n, c.result);
        if (c.result == 0) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
}

TEST(CodePages, ShortBufferIsLeftAlone) {
    char narrow[4] = {'x', 'x', 'x', 'x'};
    // Seven bytes are needed with the zero and four are there. The check below passes an explicit
    // length because the untouched buffer has no terminating zero.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abcdef", -1, narrow, 4, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(narrow, 4), "xxxx");
}

// Without a default character, what CP932 lacks becomes '?', one per
// character (a surrogate pair is one).
TEST(CodePages, UnmappableCharactersBecomeQuestionMarks) {
    struct Case {
        std::u16string wide;
        std::string device;
    };
    // The emoji is two UTF-16 units but gives a single '?', and a lone high surrogate gives one as
    // well.
    const Case cases[] = {{u"aé", "a?"}, {u"x\U0001F600y", "x?y"}, {u"\xD800z", "?z"}};
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so the test passes only if the call writes
        // the flag; the check for "ok" below starts from TRUE for the same reason.
        BOOL used = FALSE;
        char buffer[16];
        int n = WideCharToMultiByte(CP_ACP, 0, c.wide.c_str(), -1, buffer, sizeof buffer, nullptr, &used);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(buffer, size_t(n - 1)), c.device);
        EXPECT_TRUE(used);
    }
    BOOL used = TRUE;
    char buffer[16];
    WideCharToMultiByte(CP_ACP, 0, u"ok", -1, buffer, sizeof buffer, nullptr, &used);
    EXPECT_FALSE(used);
}

// In this direction the substitute is the katakana middle dot U+30FB, not '?'.
TEST(CodePages, UnreadableBytesBecomeTheDefaultCharacter) {
    // A lead byte with nothing after it.
    EXPECT_EQ(FromDevice("a\x81"), u"a\u30FB");
}

}  // namespace
