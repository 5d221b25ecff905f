// The main window through its menu bar, as a user drives it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "app/about_window.h"
#include "app/main_window.h"
#include "tests/support/phone_session.h"
#include "app/resources/resource.h"
#include "app/shell_state.h"
#include "app/window_support.h"
#include "app/screen_drawing.h"

namespace {

using phonetest::MessageTexts;
using phonetest::PhoneTest;
using testctl::Queue;

// Opens "Опции" and picks the command, as a user would.
void Pick(UINT id) {
    // The popup index is fixed at 0, so commands of the second popup, such as IDM_ABOUT, are
    // picked in their tests with OpenPopup(1) instead.
    testctl::OpenPopup(0);
    testctl::PickCommand(id);
}

// Runs the main window: the steps, then the caption's OK button.
void RunMainWith(std::function<void()> steps) {
    // Both steps are queued before the window starts, because RunMainWindow gives control back
    // only after the window has ended, and the queued OK is what ends it. Since the steps have run
    // by the time this function returns, callers can capture their locals by reference.
    Queue(std::move(steps));
    Queue([] { testctl::PressOk(); });
    RunMainWindow();
}

// Text and Held both put a text on the clipboard; Held also keeps the clipboard occupied. Empty
// leaves it as the fixture provides it.
enum class Clipboard { Text, Empty, Held };

// One row of the enabling table: the state to set up, then the expected enabled state of the
// import item and of the save item.
struct EnablingCase {
    const char* name;
    std::string text;
    Clipboard clipboard;
    bool clipboardItem;
    bool saveItem;
};
// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type; without it a failure would print the parameter as raw bytes.
void PrintTo(const EnablingCase& c, std::ostream* os) { *os << c.name; }

class MenuEnabling : public PhoneTest, public ::testing::WithParamInterface<EnablingCase> {};

TEST_P(MenuEnabling, FollowsTheClipboardAndTheTextLength) {
    const EnablingCase& c = GetParam();
    CurrentText = c.text;
    // Held gets its text too, so a grayed item in that case comes from the hold and not from a
    // missing text.
    if (c.clipboard != Clipboard::Empty) testctl::SetClipboardText(u"copied elsewhere");
    testctl::HoldClipboard(c.clipboard == Clipboard::Held);
    RunMainWith([&] {
        // The states are read with the popup open, since opening it is the moment at which the
        // clipboard item is brought up to date.
        testctl::OpenPopup(0);
        EXPECT_EQ(testctl::MenuItemState(IDM_IMPORT_CLIPBOARD).enabled, c.clipboardItem);
        EXPECT_EQ(testctl::MenuItemState(IDM_SAVE_CURRENT).enabled, c.saveItem);
        // Never grayed, whatever the state.
        for (UINT id : {IDM_IMPORT_FILE, IDM_EDIT_CURRENT, IDM_STORE_DEFAULT, IDM_LEVEL_H, IDM_LEVEL_L, IDM_EXIT})
            EXPECT_TRUE(testctl::MenuItemState(id).enabled) << id;
        testctl::ClosePopup();
        testctl::HoldClipboard(false);
    });
}

// The rows "ab" and "abc" bracket the save item's limit: two bytes leave it grayed, three enable
// it. The clipboard item varies independently of the text, as "abc" appears with both outcomes.
INSTANTIATE_TEST_SUITE_P(Cases, MenuEnabling,
                         ::testing::Values(EnablingCase{"empty_text", "", Clipboard::Text, true, false},
                                           EnablingCase{"two_bytes", "ab", Clipboard::Empty, false, false},
                                           EnablingCase{"three_bytes", "abc", Clipboard::Text, true, true},
                                           EnablingCase{"clipboard_held", "abc", Clipboard::Held, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first check needs a clipboard without text at the start. The copy then happens while the
// window is already running and the popup is closed, so a state computed once at start-up would
// fail the last check.
TEST_F(PhoneTest, CopyingElsewhereEnablesTheClipboardItemAtTheNextOpening) {
    RunMainWith([] {
        testctl::OpenPopup(0);
        EXPECT_FALSE(testctl::MenuItemState(IDM_IMPORT_CLIPBOARD).enabled);
        testctl::ClosePopup();
        testctl::SetClipboardText(u"new");
        // Opening the other popup in between must not use up or spoil the update that popup 0
        // still needs.
        testctl::OpenPopup(1);
        testctl::ClosePopup();
        testctl::OpenPopup(0);
        EXPECT_TRUE(testctl::MenuItemState(IDM_IMPORT_CLIPBOARD).enabled);
        testctl::ClosePopup();
    });
}

// One import: the clipboard's UTF-16 text, the bytes expected in CurrentText, and the messages in
// the order they must appear. Rows that leave out the last field expect a symbol on the screen.
struct ImportCase {
    const char* name;
    std::u16string clipboard;
    std::string text;  // CurrentText afterwards
    std::vector<std::u16string> messages;
    bool symbol = true;  // the screen shows the text's symbol
};
void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.name; }

class ClipboardImport : public PhoneTest, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(ClipboardImport, ReplacesTheTextInTheDeviceCodePage) {
    const ImportCase& c = GetParam();
    // A different text beforehand makes an import that does nothing show up, above all in the row
    // whose expected text is empty.
    CurrentText = "old text";
    testctl::SetClipboardText(c.clipboard);
    std::optional<std::string> shown;
    RunMainWith([&] {
        Pick(IDM_IMPORT_CLIPBOARD);
        // The screen is decoded inside the step, while the window is still up; after RunMainWith
        // returns it has ended.
        shown = phonetest::DecodeScreen(testctl::GrabScreen());
    });
    EXPECT_EQ(CurrentText, c.text);
    EXPECT_EQ(MessageTexts(), c.messages);
    // The screen shows the new text's symbol at once (none for a short text).
    EXPECT_EQ(shown, c.symbol ? std::optional<std::string>(c.text) : std::nullopt);
}

// Two characters of two bytes each, so substr(0, 2) further down is the first character, 名, alone.
const std::string kNamae = "\x96\xBC\x91\x4F";  // 名前 in Shift JIS

// Replacement works by character, not by UTF-16 unit: é, ß and the emoji, itself a surrogate pair,
// give one "?" each. Where two messages are due, the cut is told first. 4095 digits still make a
// symbol while 2047 Kanji do not, because numeric mode packs digits far more densely.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipboardImport,
    ::testing::Values(
        ImportCase{"ascii", u"Hello, world", "Hello, world", {}},
        ImportCase{"japanese_and_line_break", u"名前\r\nTEL", kNamae + "\r\nTEL", {}},
        ImportCase{"half_width_katakana", u"\uFF96\uFF90\uFF76", "\xD6\xD0\xB6", {}},
        ImportCase{"empty_text_replaces_too", u"", "", {}, false},
        // Characters Shift JIS has no code for become "?", and the user is told.
        ImportCase{"accents_and_emoji_replaced", u"caf\u00E9 Stra\u00DFe \U0001F600!", "caf? Stra?e ?!",
                   {messages::kReplaced}},
        ImportCase{"question_mark_of_its_own_is_no_replacement", u"why?", "why?", {}},
        // 4095 bytes and the zero fit the buffer; more are cut on a whole character.
        ImportCase{"exactly_4095_bytes", std::u16string(4095, u'7'), std::string(4095, '7'), {}},
        ImportCase{"single_bytes_cut", std::u16string(5000, u'7'), std::string(4095, '7'), {messages::kClipboardCut}},
        ImportCase{"double_bytes_not_halved", u"a" + std::u16string(3000, u'名'),
                   [] {
                       // One byte for the "a" and 2047 pairs give 1 + 4094 = 4095 bytes, the most
                       // that fits beside the zero. A 4096th byte would be the first half of the
                       // next Kanji.
                       std::string s = "a";
                       for (int i = 0; i < 2047; ++i) s += kNamae.substr(0, 2);
                       return s;
                   }(),
                   // 2047 Kanji: more than 40-L holds (1817), and the user is told that too.
                   {messages::kClipboardCut, messages::kTooLong},
                   false},
        ImportCase{"cut_and_replaced", u"\u00E9" + std::u16string(5000, u'7'), "?" + std::string(4094, '7'),
                   {messages::kClipboardCut, messages::kReplaced}},
        // The cut falls between the halves of a pair: the whole pair goes.
        ImportCase{"surrogate_pair_not_split", std::u16string(4094, u'7') + u"\U0001F600" + std::u16string(10, u'7'),
                   std::string(4094, '7'), {messages::kClipboardCut}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhoneTest, ClipboardWithoutTextChangesNothing) {
    // Two ways of having no text to read: a clipboard that is empty, and one that has text but is
    // held. Both must end in the same message.
    for (bool held : {false, true}) {
        CurrentText = "kept";
        testctl::ClearClipboard();
        if (held) testctl::SetClipboardText(u"someone else's");
        testctl::HoldClipboard(held);
        // The command reached directly: the item itself is grayed in both cases.
        RunMainWith([] { SendMessageW(testctl::Foreground(), WM_COMMAND, IDM_IMPORT_CLIPBOARD, 0); });
        // Released here so that the hold does not outlast the pass.
        testctl::HoldClipboard(false);
        EXPECT_EQ(CurrentText, "kept");
        EXPECT_EQ(MessageTexts(), std::vector<std::u16string>{messages::kNoClipboardText}) << held;
        // Recorded messages add up, so without this the second pass would find two entries where
        // it expects one.
        testctl::ClearMessageBoxes();
    }
}

TEST_F(PhoneTest, FileImportJoinsLinesWithCrLfAndShowsTheSymbol) {
    // The file separates its lines with a bare "\n"; the expected text has "\r\n", so the import
    // has to convert the break and add none after the last line.
    std::string path = WriteFile("two lines.txt", "first\nsecond");
    testctl::AnswerFileDialog(phonetest::FromUtf8(path));
    std::optional<std::string> shown;
    // The dialog record is compared with its length at this point, so the check counts just the
    // dialog opened below.
    size_t dialogs = testctl::FileDialogs().size();
    RunMainWith([&] {
        Pick(IDM_IMPORT_FILE);
        shown = phonetest::DecodeScreen(testctl::GrabScreen());
    });
    EXPECT_EQ(CurrentText, "first\r\nsecond");
    EXPECT_EQ(shown, "first\r\nsecond");
    // An assertion that stops the test, because back() on an empty list would be undefined.
    ASSERT_EQ(testctl::FileDialogs().size(), dialogs + 1);
    const testctl::FileDialogRecord& dialog = testctl::FileDialogs().back();
    EXPECT_FALSE(dialog.save);
    EXPECT_TRUE(dialog.title == u"テキストファイルを選択");
    EXPECT_TRUE(dialog.filter == u"テキストファイル(*.txt)|*.txt");
    EXPECT_TRUE(dialog.defaultExtension == u".txt");
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(PhoneTest, FileImportCancelledOrUnreadableKeepsTheText) {
    // Answers are used up in order: the first pick is cancelled, the second gets a path that does
    // not exist. Both are expected to pass without a message.
    testctl::AnswerFileDialog(std::nullopt);
    testctl::AnswerFileDialog(phonetest::FromUtf8(root + "/no such file.txt"));
    CurrentText = "kept";
    RunMainWith([] {
        Pick(IDM_IMPORT_FILE);
        Pick(IDM_IMPORT_FILE);
    });
    EXPECT_EQ(CurrentText, "kept");
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(PhoneTest, ImportOfATextTheEncoderRefusesTellsWhichProblemOnce) {
    // The texts are refused by the encoder, not by the import: the bytes still arrive in
    // CurrentText unchanged. In the second, 0x81 opens a double-byte character, but 0x20 lies
    // below 0x40, where Shift JIS trail bytes begin.
    struct {
        std::string bytes;
        std::u16string message;
    } cases[] = {
        {std::string(3000, 'a'), messages::kTooLong},    // more than 40-L holds in byte mode
        {"abc\x81\x20xyz", messages::kBadDoubleByte},    // a lead byte with no valid trail
    };
    for (const auto& c : cases) {
        // Two answers are prepared for the two picks below, the refused file first.
        testctl::AnswerFileDialog(phonetest::FromUtf8(WriteFile("refused.txt", c.bytes)));
        testctl::AnswerFileDialog(phonetest::FromUtf8(WriteFile("good.txt", "good")));
        std::string refused;
        std::optional<std::string> first, second;
        RunMainWith([&] {
            Pick(IDM_IMPORT_FILE);
            // Copied at once, because the second import overwrites CurrentText before the checks
            // run.
            refused = CurrentText;
            first = phonetest::DecodeScreen(testctl::GrabScreen());
            // The window stays usable: the next import works.
            Pick(IDM_IMPORT_FILE);
            second = phonetest::DecodeScreen(testctl::GrabScreen());
        });
        EXPECT_EQ(refused, c.bytes);
        EXPECT_EQ(first, std::nullopt);
        EXPECT_EQ(second, "good");
        // Exactly one entry: neither repainting the refused text nor the good import after it may
        // bring up the message again.
        EXPECT_EQ(MessageTexts(), std::vector<std::u16string>{c.message});
        testctl::ClearMessageBoxes();
    }
}

struct LevelCase {
    UINT id;
    ErrorCorrectionLevel level;
};
// The rows have no name, so the command number identifies them in a failure.
void PrintTo(const LevelCase& c, std::ostream* os) { *os << "command " << c.id; }

class LevelCommand : public PhoneTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelCommand, ChecksItsItemAloneAndSetsTheLevel) {
    const LevelCase& c = GetParam();
    CurrentText = "level test";
    RunMainWith([&] {
        // No level item carries a check mark until a level command has been picked, even though
        // CurrentLevel already has a value.
        for (UINT id : {IDM_LEVEL_H, IDM_LEVEL_Q, IDM_LEVEL_M, IDM_LEVEL_L})
            EXPECT_FALSE(testctl::MenuItemState(id).checked) << "checked at start: " << id;
        // From another level first, so the command has something to uncheck.
        Pick(c.id == IDM_LEVEL_H ? IDM_LEVEL_L : IDM_LEVEL_H);
        Pick(c.id);
        for (UINT id : {IDM_LEVEL_H, IDM_LEVEL_Q, IDM_LEVEL_M, IDM_LEVEL_L})
            EXPECT_EQ(testctl::MenuItemState(id).checked, id == c.id) << id;
        EXPECT_EQ(CurrentLevel, c.level);
        // Redrawn at once, at the new level: pixel for pixel the symbol of a fresh encoder.
        testctl::ScreenImage screen = testctl::GrabScreen();
        // 240 is the shorter side of the 240 by 268 area. At Q, M and L the ten bytes fit version
        // 1: 21 modules plus a margin of 4 on both sides make 29, 240 / 29 gives 8 pixels a
        // module, and the image is 232 wide.
        ModuleSizeChoice choice = FindModuleSize(CurrentText, CurrentLevel, 240);
        std::unique_ptr<QrEncoder> encoder = CreateSymbolEncoder(CurrentText, CurrentLevel, choice.moduleSize);
        BitmapBuffer bitmap = encoder->GetBitmap();
        // The result is relative to the area, not to the screen, which is why 26 is added to its
        // top below. A 232 pixel image gets left (240 - 232) / 2 = 4 and top (268 - 232) / 2 = 18,
        // so it starts at screen row 44.
        ImageRectangle at = CentredRectangle({0, 26, 240, 268}, choice.imageWidth, choice.imageWidth);
        EXPECT_EQ(phonetest::Mismatches(screen, at.left, 26 + at.top, *testsupport::ReadBmp1(bitmap.data, bitmap.size)),
                  0);
        // Decoding adds what the pixel comparison cannot tell: that the symbol really carries the
        // text.
        EXPECT_EQ(phonetest::DecodeScreen(screen), "level test");
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, LevelCommand,
                         ::testing::Values(LevelCase{IDM_LEVEL_H, ErrorCorrectionLevel::H},
                                           LevelCase{IDM_LEVEL_Q, ErrorCorrectionLevel::Q},
                                           LevelCase{IDM_LEVEL_M, ErrorCorrectionLevel::M},
                                           LevelCase{IDM_LEVEL_L, ErrorCorrectionLevel::L}));

TEST_F(PhoneTest, LevelChangeRepaintsTheWholeSymbol) {
    // 400 bytes: version 13 at L, 15 at M. With the panel up, 15 at two
    // pixels a module has its first modules 17 pixels below the client's
    // top, above the area's screen offset of 26: the repaint must reach them.
    CurrentText = std::string(400, 'a');
    CurrentLevel = ErrorCorrectionLevel::M;
    // With the panel up the area is 188 high, which is then the shorter side and sets the module
    // size.
    ModuleSizeChoice atM = FindModuleSize(CurrentText, CurrentLevel, 188);
    // Checks the premise before relying on it. Version 15 has 77 + 8 = 85 modules, 170 pixels at
    // two a module; (188 - 170) / 2 = 9, plus the margin of 4 * 2 = 8, gives 17, less than 26. If
    // the sizes changed, the test could pass without testing anything.
    ASSERT_LT(CentredRectangle({0, 26, 240, 188}, atM.imageWidth, atM.imageWidth).top + 4 * atM.moduleSize, 26);
    // Set back to L before the window starts, so that picking M below is a real change with a
    // different symbol size.
    CurrentLevel = ErrorCorrectionLevel::L;
    testctl::ScreenImage changed, full;
    RunMainWith([&] {
        testctl::SetPanel(true);
        Pick(IDM_LEVEL_M);
        changed = testctl::GrabScreen();
        // The reference picture: the whole client is invalidated, and UpdateWindow paints it
        // before returning, so the grab sees the finished repaint. Whatever the level command
        // failed to redraw differs between the two grabs.
        InvalidateRect(testctl::Foreground(), nullptr, FALSE);
        UpdateWindow(testctl::Foreground());
        full = testctl::GrabScreen();
        testctl::SetPanel(false);
    });
    EXPECT_TRUE(changed.pixels == full.pixels);
    EXPECT_EQ(phonetest::DecodeScreen(changed), CurrentText);
}

TEST_F(PhoneTest, LevelTooHighForTheTextShowsThePlaceholderAndTells) {
    // In byte mode 40-H ends at 1273 bytes and 40-M at 2331, so 1300 lies between them.
    CurrentText = std::string(1300, 'a');  // fits 40-M, not 40-H
    std::optional<std::string> atH, atL;
    RunMainWith([&] {
        Pick(IDM_LEVEL_H);
        atH = phonetest::DecodeScreen(testctl::GrabScreen());
        // Going down to L must bring the symbol back without a new import, and without a second
        // message.
        Pick(IDM_LEVEL_L);
        atL = phonetest::DecodeScreen(testctl::GrabScreen());
    });
    EXPECT_EQ(atH, std::nullopt);
    EXPECT_EQ(atL, CurrentText);
    EXPECT_EQ(MessageTexts(), std::vector<std::u16string>{messages::kTooLong});
}

TEST_F(PhoneTest, SaveWritesTheScreensModuleSize) {
    struct {
        bool panelUp;
        // Version 1 with its margin is 29 modules wide: 240 / 29 gives 8 and 29 * 8 = 232; with
        // the panel up 188 / 29 gives 6 and 29 * 6 = 174.
        int width;  // version 1: 8 pixels a module with the panel down, 6 up
    } cases[] = {{false, 232}, {true, 174}};
    CurrentText = "saved";
    size_t dialogs = testctl::FileDialogs().size();
    for (const auto& c : cases) {
        std::string path = root + (c.panelUp ? "/up.bmp" : "/down.bmp");
        testctl::AnswerFileDialog(phonetest::FromUtf8(path));
        RunMainWith([&] {
            // The panel has to be up before the command is picked, because the saved module size
            // follows the area free at that moment.
            testctl::SetPanel(c.panelUp);
            Pick(IDM_SAVE_CURRENT);
            testctl::SetPanel(false);
        });
        std::optional<testsupport::GreyImage> image = testsupport::ReadBmp1File(path);
        ASSERT_TRUE(image) << path;
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(testsupport::DecodeQr(*image), "saved");
    }
    ASSERT_EQ(testctl::FileDialogs().size(), dialogs + 2);
    const testctl::FileDialogRecord& dialog = testctl::FileDialogs().back();
    EXPECT_TRUE(dialog.save);
    EXPECT_TRUE(dialog.title == u"ビットマップの保存");
    EXPECT_TRUE(dialog.filter == u"ビットマップ(*.bmp)|*.bmp");
    EXPECT_TRUE(dialog.defaultExtension == u".bmp");
    EXPECT_TRUE(MessageTexts().empty());
}

// One refused or failed save. With folderExists false the path leads through a folder that is
// missing, so the file cannot be created. An empty message list means that the save is refused
// silently.
struct SaveFailureCase {
    const char* name;
    std::string text;
    bool folderExists;
    std::vector<std::u16string> messages;
};
void PrintTo(const SaveFailureCase& c, std::ostream* os) { *os << c.name; }

class SaveFailure : public PhoneTest, public ::testing::WithParamInterface<SaveFailureCase> {};

TEST_P(SaveFailure, WritesNothingAndSaysWhy) {
    const SaveFailureCase& c = GetParam();
    CurrentText = c.text;
    std::string path = root + (c.folderExists ? "" : "/missing folder") + "/symbol.bmp";
    // A usable answer is ready in each case, so a missing file cannot be explained by a cancelled
    // dialog.
    testctl::AnswerFileDialog(phonetest::FromUtf8(path));
    // Reached directly: a short text grays the item.
    RunMainWith([] { SendMessageW(testctl::Foreground(), WM_COMMAND, IDM_SAVE_CURRENT, 0); });
    EXPECT_FALSE(phonetest::Exists(path));
    EXPECT_EQ(MessageTexts(), c.messages);
}

// The first three rows fail because of the text, although the folder is there; the last has a good
// text and fails at writing. In bad_double_byte the text ends on a lead byte, with no trail byte
// after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFailure,
    ::testing::Values(SaveFailureCase{"short_text", "ab", true, {}},
                      SaveFailureCase{"too_long", std::string(3000, 'a'), true, {messages::kTooLong}},
                      SaveFailureCase{"bad_double_byte", "abc\x81", true, {messages::kBadDoubleByte}},
                      SaveFailureCase{"unwritable", "abc", false, {messages::kSaveFailed}}),
    [](const auto& info) { return std::string(info.param.name); });

// The save writes where the chosen name leads, by the command line's rules:
// a link to a private file keeps the link and the file's mode; a folder of
// that name is refused with the save's message and stays a folder.
TEST_F(PhoneTest, SaveFollowsALinkAndKeepsTheModeAndRefusesAFolder) {
    namespace fs = std::filesystem;
    CurrentText = "linked";
    const fs::path real = fs::path(root) / "real.bmp", link = fs::path(root) / "link.bmp";
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the mode is changed and the link is made.
    std::ofstream(real) << "old";
    // Reading and writing for the owner alone is narrower than the usual mode of a new file, so a
    // save that replaced the file instead of writing into it would be noticed.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    // The relative target is resolved from the link's own folder, which is root.
    fs::create_symlink("real.bmp", link);
    testctl::AnswerFileDialog(phonetest::FromUtf8(link.string()));
    RunMainWith([] { Pick(IDM_SAVE_CURRENT); });
    // A save that put a new file in place of the chosen name would turn the link into a plain
    // file.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    std::optional<testsupport::GreyImage> image = testsupport::ReadBmp1File(real.string());
    ASSERT_TRUE(image);
    EXPECT_EQ(testsupport::DecodeQr(*image), "linked");
    EXPECT_TRUE(MessageTexts().empty());

    const fs::path folder = fs::path(root) / "folder.bmp";
    fs::create_directory(folder);
    testctl::AnswerFileDialog(phonetest::FromUtf8(folder.string()));
    RunMainWith([] { Pick(IDM_SAVE_CURRENT); });
    EXPECT_TRUE(fs::is_directory(folder));
    // The list was empty after the first save, so this one message belongs to the folder.
    EXPECT_EQ(MessageTexts(), std::vector<std::u16string>{messages::kSaveFailed});
}

TEST_F(PhoneTest, CancelledSaveWritesNothing) {
    CurrentText = "abc";
    testctl::AnswerFileDialog(std::nullopt);
    size_t dialogs = testctl::FileDialogs().size();
    RunMainWith([] { Pick(IDM_SAVE_CURRENT); });
    EXPECT_TRUE(MessageTexts().empty());
    // Shows that the dialog did open, so it was the cancelling that stopped the save and not a
    // grayed or ignored command.
    EXPECT_EQ(testctl::FileDialogs().size(), dialogs + 1);
    // The whole tree is searched, since a cancelled dialog gives no path at which to look for a
    // stray file.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        EXPECT_NE(entry.path().extension(), ".bmp") << entry.path();
}

TEST_F(PhoneTest, StoreDefaultWritesTheBytesOrRefusesAnEmptyText) {
    const std::string file = DataFolder() + "/Kvadriks/MEMORY.txt";
    struct {
        const char* what;
        std::string text;
        bool stored;  // else refused with its message
    } cases[] = {
        {"empty", "", false},
        {"two lines", kNamae + "\r\nline", true},
        // Too short for a symbol, but stored all the same, without a word.
        {"one byte", "a", true},
        {"two bytes", "ab", true},
        {"one double-byte character", kNamae.substr(0, 2), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what an earlier pass stored, so that the checks below see this pass alone;
        // remove does not fail when the file is absent.
        std::filesystem::remove(file);
        testctl::ClearMessageBoxes();
        CurrentText = c.text;
        RunMainWith([] { Pick(IDM_STORE_DEFAULT); });
        if (c.stored) {
            EXPECT_TRUE(MessageTexts().empty());
            // Compared byte for byte: the Shift JIS text and its "\r\n" go to the file without
            // conversion.
            EXPECT_EQ(phonetest::ReadBytes(file), c.text);
        } else {
            EXPECT_EQ(MessageTexts(), std::vector<std::u16string>{messages::kNoText});
            EXPECT_FALSE(phonetest::Exists(file));
        }
    }
}

TEST_F(PhoneTest, MenuBarFailureIsToldAndOkStillEnds) {
    testctl::FailNextMenuBar();
    // Starts out non-empty, so that the empty list expected below proves that the step ran and
    // found no keys.
    std::vector<std::u16string> keys{u"unset"};
    Queue([&] { keys = testctl::SoftKeys(); });
    Queue([] { testctl::PressOk(); });
    // RunDialog is called directly because the test needs the window's result, which RunMainWindow
    // is not asked for in these tests.
    EXPECT_EQ(RunDialog(IDD_MAIN, nullptr, MainWindowProc), IDOK);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(MessageTexts(), std::vector<std::u16string>{messages::kMenuBarFailed});
}

TEST_F(PhoneTest, SoftKeysAreTheTwoPopups) {
    std::vector<std::u16string> keys;
    Queue([&] {
        keys = testctl::SoftKeys();
        testctl::PressOk();
    });
    RunMainWindow();
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"Опции", u"Справка"}));
}

TEST_F(PhoneTest, ExitAndOkEndTheWindowWithTheirIdAndStoreNothing) {
    // No OK is queued here: the command itself has to end the window.
    Queue([] { Pick(IDM_EXIT); });
    EXPECT_EQ(RunDialog(IDD_MAIN, nullptr, MainWindowProc), IDM_EXIT);
    CurrentText = "not stored";
    Queue([] { testctl::PressOk(); });
    EXPECT_EQ(RunDialog(IDD_MAIN, nullptr, MainWindowProc), IDOK);
    // Checked after both runs. CurrentText is non-empty, so a store on closing would have left the
    // file behind.
    EXPECT_FALSE(phonetest::Exists(DataFolder() + "/Kvadriks/MEMORY.txt"));
}

TEST_F(PhoneTest, AboutOpensOverTheMainWindowAndCloses) {
    CurrentText = "about";
    HWND main = nullptr, about = nullptr, after = nullptr;
    // The order of the three steps matters. The second acts on whatever window is in front, so it
    // must find the about window there, and the final OK must find it closed again.
    Queue([&] {
        main = testctl::Foreground();
        testctl::OpenPopup(1);
        testctl::PickCommand(IDM_ABOUT);
        after = testctl::Foreground();
    });
    Queue([&] {
        about = testctl::Foreground();
        // The close button identifies the window in front as the about window before it is
        // clicked.
        EXPECT_NE(GetDlgItem(about, IDC_CLOSE), nullptr);
        testctl::ClickItem(IDC_CLOSE);
    });
    Queue([] { testctl::PressOk(); });
    RunMainWindow();
    EXPECT_NE(about, main);
    EXPECT_EQ(after, main);
    EXPECT_EQ(CurrentText, "about");
}

}  // namespace

namespace {

// Right and bottom are exclusive, as usual for a RECT: with left 10 and right 20, column 19 is
// inside and column 20 outside.
bool Outside(int x, int y, const RECT& r) { return x < r.left || x >= r.right || y < r.top || y >= r.bottom; }

TEST_F(PhoneTest, AboutIsACentredPopUpOverTheMainWindowWhichStaysVisible) {
    for (const char* profile : {"QVGA", "VGA"}) {
        SCOPED_TRACE(profile);
        phonetest::UseProfile(profile);
        CurrentText = "about over the symbol";
        testctl::ScreenImage before, during;
        RECT frame{}, desktop{};
        std::u16string caption;
        std::vector<testctl::SoftKeyView> keys;
        Queue([&] {
            // Grabbed before the soft key is tapped, so the picture has neither the menu nor the
            // about window in it.
            before = testctl::GrabScreen();
            testctl::TapSoftKey(1);
            testctl::TapMenuItem(IDM_ABOUT);
        });
        // An empty step puts one more turn between the tap and the grab, which must find the about
        // window drawn.
        Queue([] {});
        Queue([&] {
            during = testctl::GrabScreen();
            GetWindowRect(testctl::Foreground(), &frame);
            desktop = testctl::DesktopRect();
            caption = testctl::TaskBarCaption();
            keys = testctl::ShownSoftKeys();
            testctl::ClickItem(IDC_CLOSE);
        });
        Queue([] { testctl::PressOk(); });
        RunMainWindow();

        // Centred between the bars; around it the main window as it was.
        EXPECT_EQ(frame.left, desktop.right - frame.right);
        // The margins above and below may differ by a small amount that grows with the screen: 2
        // pixels on a desktop 240 wide, 4 on one 480 wide.
        EXPECT_LE(std::abs((frame.top - desktop.top) - (desktop.bottom - frame.bottom)), 2 * (desktop.right / 240));
        // The loop below uses one width for both pictures, so they have to agree first.
        ASSERT_EQ(during.width, before.width);
        int changed = 0;
        // Only the rows between the bars are compared; the bars are checked separately through the
        // caption and the soft keys.
        for (int y = desktop.top; y < desktop.bottom; ++y)
            for (int x = 0; x < before.width; ++x)
                if (Outside(x, y, frame) && before.At(x, y) != during.At(x, y)) ++changed;
        EXPECT_EQ(changed, 0);
        // The bars stay the main window's, its soft keys out of reach.
        EXPECT_TRUE(caption == u"Квадрикс");
        // Stops the test here, because the next lines index both keys.
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_TRUE(keys[0].text == u"Опции" && keys[1].text == u"Справка");
        EXPECT_FALSE(keys[0].enabled || keys[1].enabled);
    }
}

TEST_F(PhoneTest, EnterClosesTheAboutWindowButNotTheMainWindow) {
    CurrentText = "keys";
    HWND main = nullptr, afterEscape = nullptr, afterEnter = nullptr, mainAfterEnter = nullptr;
    Queue([&] {
        main = testctl::Foreground();
        testctl::OpenPopup(1);
        testctl::PickCommand(IDM_ABOUT);
    });
    Queue([&] {
        testctl::PressKey(0x1B);  // IDCANCEL: the about window does not handle it
        // Read between the two key presses: it tells an about window that ignored Escape from one
        // that Escape had already closed.
        afterEscape = testctl::Foreground();
        testctl::PressKey(u'\n');
    });
    Queue([&] {
        afterEnter = testctl::Foreground();
        // The same key again, now with the main window in front, which must stay open; otherwise
        // the OK queued last would have no window to end.
        testctl::PressKey(u'\n');  // the main window's OK is the task bar's button
        mainAfterEnter = testctl::Foreground();
    });
    Queue([] { testctl::PressOk(); });
    RunMainWindow();
    EXPECT_NE(afterEscape, main);
    EXPECT_EQ(afterEnter, main);
    EXPECT_EQ(mainAfterEnter, main);

    // At the first start, with no owner, as well.
    Queue([] { testctl::PressKey(u'\n'); });
    // One queued key is enough: Enter both closes the window and gives IDOK as its result.
    EXPECT_EQ(RunDialog(IDD_ABOUT, nullptr, AboutWindowProc), IDOK);
}

}  // namespace
