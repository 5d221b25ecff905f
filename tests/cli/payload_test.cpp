// Payloads built from fields: each symbol read back by zxing-cpp, its text
// parsed again by the format's own rules (written here apart from the
// builder), and every field must come back as it was given, with each
// character the format has to escape in it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/cli/cli_run.h"
#include "tests/support/qr_decode.h"

namespace {

using clitest::RunResult;
using clitest::WorkDir;
using Fields = std::map<std::string, std::string>;

// "KEY:value;" fields up to the closing ";" (Wi-Fi, MECARD), "\" escaping
// the next character.
Fields ParseSemicolonFields(const std::string& text, const std::string& prefix) {
    // A text that breaks the format comes back as a one-entry map under "error". No case expects
    // that key, so the comparison in the test fails and prints the reason in place of the fields.
    Fields fields;
    if (text.compare(0, prefix.size(), prefix) != 0) return {{"error", "no prefix"}};
    size_t i = prefix.size();
    // Here i stands at the start of a field, so a ";" at this place is the closing one. In
    // "WIFI:T:WPA;S:net;;" the key T starts at 5, S at 11, and the ";" at 17 ends the loop.
    while (i < text.size() && text[i] != ';') {
        const size_t colon = text.find(':', i);
        if (colon == std::string::npos) return {{"error", "no colon"}};
        // The key is taken as it stands up to the first colon. Escapes are undone in the value
        // alone, so a backslash put into a key would show up as an unexpected field name.
        const std::string key = text.substr(i, colon - i);
        std::string value;
        for (i = colon + 1; i < text.size() && text[i] != ';'; ++i) {
            // Stepping over the backslash before the character is added also hides an escaped ";"
            // from the loop condition, which next looks at the character after it: "a\;b;" gives
            // "a;b". A backslash that is the last character of the text is kept as itself.
            if (text[i] == '\\' && i + 1 < text.size()) ++i;
            value += text[i];
        }
        // The inner loop stops at an unescaped ";" or at the end of the text. Reaching the end
        // means the field was not closed, for instance because its final ";" was read as escaped.
        if (i == text.size()) return {{"error", "unterminated " + key}};
        // A key that occurs twice keeps its last value.
        fields[key] = value;
        ++i;
    }
    // Exactly one character, the closing ";", may be left. When the text stops right after a
    // field, i equals the size, so a missing closing ";" is reported here too.
    if (i + 1 != text.size()) return {{"error", "text after the end"}};
    return fields;
}

// Undoes the escapes of one text value: "\n" and "\N" become a line feed, and a backslash before
// another character gives that character. The scan goes left to right in one pass, so "\\n" is a
// backslash followed by the letter n, not a line feed. A lone backslash at the end is kept.
std::string UnescapeVcard(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            ++i;
            out += value[i] == 'n' || value[i] == 'N' ? '\n' : value[i];
        } else {
            out += value[i];
        }
    }
    return out;
}

// Unfolded content lines "NAME:value" between BEGIN and END; no line longer
// than 75 octets, every line ended by CR LF.
Fields ParseVcard(const std::string& text) {
    // Works in three steps that must keep this order: cut the text at CR LF and measure the lines,
    // join the folded ones, then split names from values. The length limit applies to lines as
    // written, so it has to be checked before they are joined.
    Fields fields;
    std::vector<std::string> physical;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find("\r\n", start);
        // After a complete last line start equals the size of the text and the loop ends, so a
        // last line without its CR LF is caught here as well.
        if (end == std::string::npos) return {{"error", "a line without CR LF"}};
        physical.push_back(text.substr(start, end - start));
        // The length leaves out the CR LF and counts bytes, not characters: a kana in UTF-8 counts
        // as three.
        if (end - start > 75) return {{"error", "a line of " + std::to_string(end - start) + " octets"}};
        start = end + 2;
    }
    std::vector<std::string> lines;
    for (const auto& line : physical) {
        // A leading space marks a continuation. Just that one space is dropped, so a second one
        // belongs to the value and survives. The test for an empty list keeps back() from being
        // called before there is a line to extend.
        if (!line.empty() && line[0] == ' ' && !lines.empty())
            lines.back() += line.substr(1);
        else
            lines.push_back(line);
    }
    // The size is tested first because front(), lines[1] and back() need those lines to exist.
    if (lines.size() < 3 || lines.front() != "BEGIN:VCARD" || lines[1] != "VERSION:3.0" || lines.back() != "END:VCARD")
        return {{"error", "not a vCard 3.0"}};
    for (size_t i = 2; i + 1 < lines.size(); ++i) {
        const size_t colon = lines[i].find(':');
        if (colon == std::string::npos) return {{"error", "no colon"}};
        std::string value = lines[i].substr(colon + 1);
        const std::string name = lines[i].substr(0, colon);
        // Structured values: the first component of N, the street of ADR.
        auto component = [&](size_t index) {
            // Here k counts the unescaped semicolons passed so far, which makes it the index of
            // the current component. For ";;Street;;;;" and index 2 it reaches 2 after two
            // semicolons, collects "Street" and stops at the third. A value with too few
            // components gives an empty string.
            std::string part;
            size_t k = 0;
            for (size_t at = 0; at < value.size(); ++at) {
                if (value[at] == ';') {
                    if (k++ == index) break;
                    continue;
                }
                if (value[at] == '\\' && at + 1 < value.size()) {
                    // The backslash is copied along with the character it escapes, because
                    // UnescapeVcard still has to run on the result. The escaped character is then
                    // taken without being tested, so "\;" does not end the component.
                    if (k == index) part += value[at];
                    ++at;
                }
                if (k == index) part += value[at];
            }
            return part;
        };
        if (name == "N") value = component(0);
        if (name == "ADR") value = component(2);
        // TEL and URL are compared without unescaping, so a backslash written into either of them
        // would show as a difference. The name must match exactly: a property written with
        // parameters would land under another key.
        fields[name] = name == "TEL" || name == "URL" ? value : UnescapeVcard(value);
    }
    return fields;
}

// Expects a hex digit and does not check for one. In ASCII the digits come before the letters, and
// setting bit 0x20 turns "A" to "F" into lower case, so "C" gives 12.
int Hex(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Decodes byte by byte, so a UTF-8 character comes back together from its parts: "%C3%A9" gives
// the two bytes of "é". A "+" stays a plus sign, as the address with "+tag" needs, and a "%"
// without two characters after it is kept.
std::string PercentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += char(Hex(text[i + 1]) * 16 + Hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

Fields ParseMailto(const std::string& text) {
    if (text.compare(0, 7, "mailto:") != 0) return {{"error", "no prefix"}};
    const size_t query = text.find('?');
    // Without a "?" query is npos, which as a length takes the rest of the text. With one,
    // "mailto:a@b?x=1" has query at 10 and the address is the 3 characters from 7 on.
    Fields fields{{"to", PercentDecode(text.substr(7, query == std::string::npos ? query : query - 7))}};
    // On each round at stands on the "?" or "&" before a pair. The text is split before it is
    // decoded, so "%26" and "%3D" inside a value do not separate anything, while a bare "&" there
    // would cut the value short and fail the case.
    for (size_t at = query; at != std::string::npos && at < text.size();) {
        const size_t next = text.find('&', at + 1);
        const std::string pair = text.substr(at + 1, next == std::string::npos ? next : next - at - 1);
        const size_t equals = pair.find('=');
        // A pair without "=" has equals at npos, and npos + 1 wraps to 0, so the whole pair
        // becomes both key and value.
        fields[pair.substr(0, equals)] = PercentDecode(pair.substr(equals + 1));
        at = next;
    }
    return fields;
}

Fields ParseSms(const std::string& text) {
    if (text.compare(0, 6, "SMSTO:") != 0) return {{"error", "no prefix"}};
    const size_t colon = text.find(':', 6);
    // The first colon after the prefix ends the number, and the later ones belong to the message:
    // "10:30" comes back whole. Without that colon the message would be the entire text, prefix
    // included.
    return {{"number", text.substr(6, colon - 6)}, {"message", text.substr(colon + 1)}};
}

// Every character the formats escape, with a letter and a non-ASCII one.
const std::string kHard = "a\\b;c,d:e\"f é 名";

// The expected map is compared whole, so a field that the builder adds without being asked fails
// the case just as a missing one does. The arguments leave out the output file, which the test
// appends.
struct PayloadCase {
    const char* name;
    std::vector<std::string> args;
    Fields (*parse)(const std::string&);
    Fields expected;
};

// GoogleTest finds this overload by argument lookup and prints the case name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const PayloadCase& c, std::ostream* os) { *os << c.name; }

class Payloads : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(Payloads, ReadBackAndParsedAgainIntoTheSameFields) {
    const PayloadCase& c = GetParam();
    WorkDir dir;
    std::vector<std::string> args = c.args;
    // One fixed file name will do because the folder belongs to this case alone.
    args.insert(args.end(), {"-o", "p.png"});
    RunResult run = dir.Run(clitest::kEncode, args);
    ASSERT_EQ(run.status, 0) << run.err;
    auto image = clitest::ReadPng(dir.Read("p.png"));
    // The checks up to the decoded symbol are ASSERTs because the lines after them dereference the
    // results.
    ASSERT_TRUE(image);
    auto symbol = testsupport::DecodeQrSymbol(*image);
    ASSERT_TRUE(symbol);
    EXPECT_EQ(c.parse(symbol->text), c.expected) << symbol->text;
}

// These wrappers bind the prefix, so that the two formats sharing a parser fit the one-argument
// function pointer in PayloadCase.
Fields Wifi(const std::string& text) { return ParseSemicolonFields(text, "WIFI:"); }
Fields Mecard(const std::string& text) { return ParseSemicolonFields(text, "MECARD:"); }
Fields Geo(const std::string& text) { return {{"geo", text}}; }
// The text as it stands, where the escapes themselves are what matters.
Fields Raw(const std::string& text) { return {{"text", text}}; }

// 101 octets in UTF-8: 8 for "Straße ", 70 for the run of x, 18 for the six kanji and 5 for the
// tail. That is over the 75 of one vCard line, so the value has to be folded, and its comma and
// semicolon have to be escaped as well.
const std::string kLong = "Straße " + std::string(70, 'x') + "名前名前名前, 1;2";
std::string Repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}
const std::string kKana = Repeat("あ", 40);

// Fields not listed in a case must be absent from the payload: the Wi-Fi cases without --hidden
// expect no H. They also fix the security type when --security is not given, WPA with a password
// and nopass without. The names become part of the test names, so they must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, Payloads,
    ::testing::Values(
        PayloadCase{"WifiWpa", {"--wifi", "--ssid", kHard, "--password", "p" + kHard}, Wifi,
                    {{"T", "WPA"}, {"S", kHard}, {"P", "p" + kHard}}},
        PayloadCase{"WifiWepHidden", {"--wifi", "--ssid", "net", "--password", "0123456789", "--security", "wep", "--hidden"},
                    Wifi, {{"T", "WEP"}, {"S", "net"}, {"P", "0123456789"}, {"H", "true"}}},
        PayloadCase{"WifiOpen", {"--wifi", "--ssid", "café;free"}, Wifi, {{"T", "nopass"}, {"S", "café;free"}}},
        // Readers end a field at an unescaped colon, too.
        PayloadCase{"WifiEscapesColons", {"--wifi", "--ssid", "Cafe:Guest", "--password", "p:w"}, Raw,
                    {{"text", "WIFI:T:WPA;S:Cafe\\:Guest;P:p\\:w;;"}}},
        PayloadCase{"Mecard",
                    {"--mecard", "--name", "Yamada," + kHard, "--reading", "ﾔﾏﾀﾞ", "--phone", "+81-90-1234-5678",
                     "--email", "taro@example.com", "--address", "1-2 Chiyoda; Tokyo", "--url",
                     "https://example.org/a?b=c;d", "--note", kHard},
                    Mecard,
                    {{"N", "Yamada," + kHard}, {"SOUND", "ﾔﾏﾀﾞ"}, {"TEL", "+81-90-1234-5678"},
                     {"EMAIL", "taro@example.com"}, {"ADR", "1-2 Chiyoda; Tokyo"}, {"URL", "https://example.org/a?b=c;d"},
                     {"NOTE", kHard}}},
        PayloadCase{"Vcard",
                    {"--vcard", "--name", kHard, "--reading", "やまだ", "--phone", "+49 30 1234", "--email",
                     "a,b@example.com", "--address", kLong, "--url", "https://example.org/x,y", "--note",
                     "two\nlines; " + kLong},
                    ParseVcard,
                    {{"N", kHard}, {"FN", kHard}, {"SORT-STRING", "やまだ"}, {"TEL", "+49 30 1234"},
                     {"EMAIL", "a,b@example.com"}, {"ADR", kLong}, {"URL", "https://example.org/x,y"},
                     {"NOTE", "two\nlines; " + kLong}}},
        // Three-byte characters from "NOTE:" on: the 24th would end at octet 77.
        PayloadCase{"VcardFoldsBeforeAWideCharacter", {"--vcard", "--name", "X", "--note", kKana}, ParseVcard,
                    {{"N", "X"}, {"FN", "X"}, {"NOTE", kKana}}},
        PayloadCase{"Geo", {"--geo", "-33.8568,151.2153,12.5"}, Geo, {{"geo", "geo:-33.8568,151.2153,12.5"}}},
        PayloadCase{"Sms", {"--sms", "+1 (555) 010-9999", "--message", "Meet at 10:30; " + kHard}, ParseSms,
                    {{"number", "+1 (555) 010-9999"}, {"message", "Meet at 10:30; " + kHard}}},
        PayloadCase{"Mailto",
                    {"--mailto", "first.last+tag@example.com", "--subject", "Q&A? 100% " + kHard, "--body",
                     "line one\r\nline=two&three#" + kHard},
                    ParseMailto,
                    {{"to", "first.last+tag@example.com"}, {"subject", "Q&A? 100% " + kHard},
                     {"body", "line one\r\nline=two&three#" + kHard}}},
        // RFC 6068: a line break of the body is CR LF, whichever the text had.
        PayloadCase{"MailtoLineBreaks", {"--mailto", "a@example.com", "--body", "one\ntwo\r\nthree\rfour"}, Raw,
                    {{"text", "mailto:a@example.com?body=one%0D%0Atwo%0D%0Athree%0D%0Afour"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Fields that are missing, or belong to another payload, or cannot be
// written in the format: exit status 2, one line, nothing written.
TEST(PayloadFields, RefusedWithAMessage) {
    // The message is a part of the expected error line, not the whole of it. An empty message
    // marks a command line that must succeed.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--wifi"}, "--wifi needs --ssid NAME"},
        {{"--wifi", "--ssid", "n"}, ""},  // open network: fine
        {{"--wifi", "--ssid", "n", "--security", "WPA"}, "WPA needs --password"},
        {{"--wifi", "--ssid", "n", "--security", "nopass", "--password", "x"}, "has no --password"},
        {{"--wifi", "--ssid", "n", "--security", "WPA4", "--password", "x"}, "bad --security \"WPA4\""},
        {{"--wifi", "--ssid", "n", "--name", "x"}, "--name does not go with --wifi"},
        {{"--mecard", "--name", "a\nb"}, "a MECARD field is one line"},
        {{"--vcard"}, "--vcard needs --name"},
        {{"--geo", "91,0"}, "bad --geo \"91,0\""},
        {{"--geo", "1,2,3,4"}, "bad --geo"},
        {{"--geo", "1e3,2"}, "bad --geo"},
        // RFC 5870 has no "+" sign, and digits on both sides of a point.
        {{"--geo", "+48.8,+2.2"}, "bad --geo \"+48.8,+2.2\": a geo: URI writes no \"+\" sign"},
        {{"--geo", "48.,2"}, "bad --geo \"48.,2\""},
        {{"--geo", ".5,2"}, "bad --geo \".5,2\""},
        {{"--sms", "555:1"}, "bad --sms \"555:1\""},
        {{"--mailto", "nobody"}, "bad --mailto \"nobody\""},
        {{"--ssid", "n"}, "--ssid is a field of a payload: give --wifi ("},
        {{"--hidden"}, "--hidden is a field of a payload: give --wifi ("},
        {{"--name", "n"}, "--name is a field of a payload: give --mecard or --vcard ("},
        {{"--wifi", "--ssid", "n", "--sms", "1"}, "--wifi and --sms do not go together"},
        {{"--geo", "1,2", "TEXT"}, "--geo builds the text"},
    };
    for (const auto& c : cases) {
        // A fresh folder for each command line, so that p.png can only come from the run being
        // checked.
        WorkDir dir;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "p.png"});
        RunResult run = dir.Run(clitest::kEncode, args);
        if (c.message.empty()) {
            EXPECT_EQ(run.status, 0) << run.err;
            continue;
        }
        // EXPECT and not ASSERT, so one wrong refusal does not hide the results of the cases after
        // it. The message streamed along tells which case it was.
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(dir.Exists("p.png")) << c.message;
    }
}

}  // namespace
