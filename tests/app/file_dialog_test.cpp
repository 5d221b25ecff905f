// The open and save dialogs as the phone shows them, from the main window's
// commands: the templates' texts, the documents folder, only folders and
// matching regular files listed, special files never waited on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/main_window.h"
#include "app/resources/resource.h"
#include "app/shell_state.h"
#include "tests/support/phone_session.h"

namespace {

namespace fs = std::filesystem;
using phonetest::PhoneTest;
using testctl::Queue;

// A home whose desktop settings name "Dokumente" as the documents folder,
// holding a folder, matching and other files, a hidden one, a pipe and a
// link to it.
class FileDialogTest : public PhoneTest {
protected:
    void SetUp() override {
        PhoneTest::SetUp();
        // An empty savedHome stands for a HOME that was not set, and TearDown then removes the
        // variable instead of setting it to nothing.
        if (const char* h = std::getenv("HOME")) savedHome = h;
        home = root + "/home";
        documents = home + "/Dokumente";
        fs::create_directories(documents + "/notes");
        fs::create_directories(root + "/config");
        // The file holds $HOME literally, so the documents folder depends on the HOME set on the
        // next line.
        phonetest::PhoneTest::WriteFile("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        // Each file contains its own name, so the imported text tells which file was opened. B.TXT
        // is there to show that the *.txt pattern ignores case; c.bmp and .hidden.txt must stay
        // out of the open dialog's list.
        for (const char* name : {"a.txt", "B.TXT", "c.bmp", ".hidden.txt"}) WriteFile(std::string("home/Dokumente/") + name, name);
        // The pipe's name matches *.txt, as does the link's, so only what they are can keep them
        // out of the list.
        ASSERT_EQ(mkfifo((documents + "/pipe.txt").c_str(), 0600), 0);
        fs::create_symlink(documents + "/pipe.txt", documents + "/link.txt");
        testctl::RecordMessageBoxes(true);
    }
    void TearDown() override {
        if (savedHome.empty())
            unsetenv("HOME");
        else
            setenv("HOME", savedHome.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        PhoneTest::TearDown();
    }
    std::string savedHome;
    std::string home;
    std::string documents;
};

std::u16string U(const std::string& s) { return phonetest::FromUtf8(s); }

// Looks for A to Z and a to z only. In a dialog that should be Japanese, such a letter points to a
// text left in another language.
bool HasLatinLetter(const std::u16string& text) {
    for (char16_t c : text)
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
    return false;
}

// A rectangle without width or height fails as well, so a part that was never laid out does not
// count as inside.
bool Inside(const RECT& r, const RECT& area) {
    return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom &&
           r.right > r.left && r.bottom > r.top;
}

void Pick(UINT id) {
    testctl::OpenPopup(0);
    testctl::PickCommand(id);
}

TEST_F(FileDialogTest, OpenDialogListsFoldersAndMatchingFilesOfTheDocumentsFolder) {
    // Kept from the first pass as the measure for the second, so QVGA has to run before VGA.
    testctl::FileDialogView qvga;
    for (const char* profile : {"QVGA", "VGA"}) {
        SCOPED_TRACE(profile);
        phonetest::UseProfile(profile);
        CurrentText = "before";
        testctl::FileDialogView view;
        RECT desktop{};
        std::u16string caption;
        std::vector<std::u16string> keys;
        Queue([] { Pick(IDM_IMPORT_FILE); });
        Queue([&] {
            // Everything the checks need is copied while the dialog is open; after
            // FinishFileDialog there is nothing left to look at.
            view = testctl::ShownFileDialog();
            desktop = testctl::DesktopRect();
            caption = testctl::TaskBarCaption();
            keys = testctl::SoftKeys();
            // A tap only puts the name in the name field, as the next line checks. The file is
            // opened by finishing the dialog.
            testctl::TapFileEntry(u"a.txt");
            EXPECT_EQ(testctl::ShownFileDialog().name, u"a.txt");
            testctl::FinishFileDialog(true);
        });
        Queue([] { testctl::PressOk(); });
        RunMainWindow();

        ASSERT_TRUE(view.shown);
        EXPECT_TRUE(caption == u"テキストファイルを選択");
        EXPECT_EQ(keys, (std::vector<std::u16string>{u"開く", u"キャンセル"}));
        EXPECT_TRUE(view.type == u"テキストファイル(*.txt)");
        EXPECT_EQ(view.folder, U(documents));
        // Folders first; no pipe, no link to it, no hidden file, no other type.
        EXPECT_EQ(view.entries, (std::vector<std::u16string>{u"notes/", u"a.txt", u"B.TXT"}));
        // The type and the caption are left out because the program supplies them, and the type
        // contains the Latin letters of "*.txt".
        for (const std::u16string& text : view.texts) {
            if (text == view.type || text == caption) continue;  // the program's own texts
            EXPECT_FALSE(HasLatinLetter(text)) << phonetest::ToDevice(text);
        }
        for (const RECT& part : view.parts) EXPECT_TRUE(Inside(part, desktop));
        EXPECT_EQ(CurrentText, "a.txt");
        if (std::string(profile) == "QVGA") {
            qvga = view;
        } else {
            // The number of parts must agree before they are compared by index. Each edge then has
            // to be exactly doubled, so position and size scale together.
            ASSERT_EQ(view.parts.size(), qvga.parts.size());
            for (size_t i = 0; i < view.parts.size(); ++i) {
                EXPECT_EQ(view.parts[i].left, 2 * qvga.parts[i].left) << i;
                EXPECT_EQ(view.parts[i].top, 2 * qvga.parts[i].top) << i;
                EXPECT_EQ(view.parts[i].right, 2 * qvga.parts[i].right) << i;
                EXPECT_EQ(view.parts[i].bottom, 2 * qvga.parts[i].bottom) << i;
            }
        }
    }
}

TEST_F(FileDialogTest, SpecialFilesAndProcAreNeverWaitedOn) {
    testctl::FileDialogView proc, afterUp;
    Queue([] { Pick(IDM_IMPORT_FILE); });
    Queue([&] {
        // Named by hand, the pipe and the link to it are refused, unopened.
        testctl::TypeFileName(u"pipe.txt");
        // A refused name leaves the dialog open, and the next name is typed in the same one.
        // Opening a pipe that has no writer would block, so a dialog that tried it would hang here
        // instead of giving its message.
        testctl::FinishFileDialog(true);
        testctl::TypeFileName(u"link.txt");
        testctl::FinishFileDialog(true);
        testctl::TypeFileName(u"missing.txt");
        testctl::FinishFileDialog(true);
        // A folder typed with the panel's keys opens in the list at Enter:
        // /proc is listed, not read.
        testctl::TypeFileName(u"");
        testctl::SetPanel(true);
        // The line feed at the end is the Enter key, which must open the folder in the list rather
        // than finish the dialog.
        testctl::TapKeys(u"/proc\n");
        proc = testctl::ShownFileDialog();
        testctl::TapFolderUp();
        afterUp = testctl::ShownFileDialog();
        testctl::FinishFileDialog(false);
    });
    Queue([] { testctl::PressOk(); });
    // Set after the steps are queued but before RunMainWindow runs them, so this is the text that
    // the cancelled import has to leave alone.
    CurrentText = "kept";
    RunMainWindow();
    EXPECT_EQ(CurrentText, "kept");
    // One message for each refused name, in order: the pipe, the link to it, and the missing file.
    // Opening /proc adds none.
    EXPECT_EQ(phonetest::MessageTexts(),
              (std::vector<std::u16string>{u"これはファイルではないため、選択できません。",
                                           u"これはファイルではないため、選択できません。",
                                           u"ファイルが見つかりません。名前を確認してください。"}));
    EXPECT_EQ(proc.folder, u"/proc");
    EXPECT_TRUE(proc.name.empty());
    // An entry that /proc has on Linux, which shows that the folder's real contents were listed.
    EXPECT_NE(std::find(proc.entries.begin(), proc.entries.end(), u"self/"), proc.entries.end());
    EXPECT_EQ(afterUp.folder, u"/");
}

TEST_F(FileDialogTest, SaveDialogAddsTheExtensionAndRefusesAMissingFolder) {
    CurrentText = "saved symbol";
    testctl::FileDialogView view;
    std::vector<std::u16string> keys;
    RECT typeList{}, desktop{};
    size_t popups = 0;
    std::u16string procFolder;
    Queue([] { Pick(IDM_SAVE_CURRENT); });
    Queue([&] {
        view = testctl::ShownFileDialog();
        keys = testctl::SoftKeys();
        desktop = testctl::DesktopRect();
        testctl::TapFileType();
        popups = testctl::PopupRects().size();
        // Guards the index when no list opened; the check on popups after the run then reports it.
        if (popups) typeList = testctl::PopupRects()[0];
        // The folder "nowhere" does not exist, so the name is refused with a message and the
        // dialog stays open for the next one.
        testctl::TypeFileName(u"nowhere/picture");
        testctl::FinishFileDialog(true);
        testctl::TypeFileName(u"/proc");  // opens as a folder, nothing read
        testctl::FinishFileDialog(true);
        procFolder = testctl::ShownFileDialog().folder;
        // A full path without an extension: the result must be picture.bmp in the documents
        // folder, the file read at the end of the test.
        testctl::TypeFileName(phonetest::FromUtf8(documents) + u"/picture");
        testctl::FinishFileDialog(true);
    });
    Queue([] { testctl::PressOk(); });
    RunMainWindow();
    EXPECT_TRUE(view.title == u"ビットマップの保存");
    EXPECT_TRUE(view.type == u"ビットマップ(*.bmp)");
    EXPECT_EQ(view.entries, (std::vector<std::u16string>{u"notes/", u"c.bmp"}));
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"保存", u"キャンセル"}));
    EXPECT_EQ(procFolder, u"/proc");
    ASSERT_EQ(popups, 1u);
    EXPECT_TRUE(Inside(typeList, desktop));
    EXPECT_EQ(phonetest::MessageTexts(),
              std::vector<std::u16string>{u"フォルダが見つかりません。名前を確認してください。"});
    std::string written = phonetest::ReadBytes(documents + "/picture.bmp");
    // Stops the test if the file is missing or too short, before its first two bytes are compared
    // with the signature of a bitmap file.
    ASSERT_GT(written.size(), 62u);
    EXPECT_EQ(written.substr(0, 2), "BM");
}

TEST_F(FileDialogTest, WithoutADocumentsFolderTheDialogStartsAtHome) {
    // The settings file still names the folder, so the dialog meets a configured path that is not
    // there and has to fall back to the home folder.
    fs::remove_all(documents);
    std::u16string folder;
    Queue([] { Pick(IDM_IMPORT_FILE); });
    Queue([&] {
        folder = testctl::ShownFileDialog().folder;
        testctl::FinishFileDialog(false);
    });
    Queue([] { testctl::PressOk(); });
    RunMainWindow();
    EXPECT_EQ(folder, U(home));
}

// Nothing of the desktop shows: a long press in the name field opens the
// phone's own menu, resting on the folder shows no tooltip, and the type
// list opens clear of the raised panel, in both profiles.
TEST_F(FileDialogTest, NameFieldMenuNoTooltipsAndTheTypeListAboveThePanel) {
    for (const char* profile : {"QVGA", "VGA"}) {
        SCOPED_TRACE(profile);
        phonetest::UseProfile(profile);
        std::vector<testctl::PopupItemView> items;
        std::vector<RECT> menus, typeLists;
        size_t windowsAtMenu = 0, windowsAtRest = 0;
        RECT desktop{};
        LONG panelTop = 0;
        Queue([] { Pick(IDM_IMPORT_FILE); });
        Queue([&] {
            testctl::FileDialogView view = testctl::ShownFileDialog();
            desktop = testctl::DesktopRect();
            // The parts are known by position only: 1 is the folder line and 5, below, the name
            // field. If the dialog's parts change their order, these indexes must follow.
            const RECT& path = view.parts[1];
            testctl::RestPointer((path.left + path.right) / 2, (path.top + path.bottom) / 2);
            // A tooltip would be a window of its own, so resting on the folder must leave the
            // count at one.
            windowsAtRest = testctl::HostWindows().size();
            testctl::TypeFileName(u"a.txt");
            const RECT& name = view.parts[5];
            // Two pixels from the right edge of the field, where the menu has to be moved to stay
            // inside the screen.
            testctl::LongPress(name.right - 2, (name.top + name.bottom) / 2);
            items = testctl::PopupItems();
            menus = testctl::PopupRects();
            windowsAtMenu = testctl::HostWindows().size();
            // Closes only the menu; the dialog and the name typed in it must remain for the steps
            // below.
            testctl::PressKey(0x1B);
            testctl::SetPanel(true);
            SIPINFO sip{};
            // SipGetInfo needs the size of the structure filled in before the call.
            sip.cbSize = sizeof sip;
            SipGetInfo(&sip);
            panelTop = sip.rcSipRect.top;
            testctl::TapFileType();
            typeLists = testctl::PopupRects();
            testctl::PressKey(0x1B);
            // The import at the end depends on the name typed before the menu, the panel and the
            // type list came up, so it also proves that none of them changed it.
            testctl::PressKey(u'\n');  // Enter opens the name typed
        });
        Queue([] { testctl::PressOk(); });
        CurrentText = "before";
        RunMainWindow();
        // Lowers the panel again, so that the VGA pass starts as the QVGA pass did.
        testctl::SetPanel(false);

        EXPECT_EQ(windowsAtRest, 1u);
        EXPECT_EQ(windowsAtMenu, 1u);
        std::vector<std::u16string> texts;
        for (const auto& item : items) texts.push_back(item.text);
        EXPECT_EQ(texts, (std::vector<std::u16string>{u"&Отменить", u"&Вырезать", u"&Копировать", u"В&ставить"}));
        ASSERT_EQ(menus.size(), 1u);
        EXPECT_TRUE(Inside(menus[0], desktop));
        ASSERT_EQ(typeLists.size(), 1u);
        EXPECT_TRUE(Inside(typeLists[0], desktop));
        // The bottom edge is one past the last row of the list, so being equal to the panel's top
        // means touching without covering it.
        EXPECT_LE(typeLists[0].bottom, panelTop);
        EXPECT_EQ(CurrentText, "a.txt");
    }
}

// Exactly one of entry and typed is filled in each case. The name becomes part of the test's name,
// so it holds letters only.
struct OpenCase {
    const char* name;
    std::u16string entry;  // tapped as listed; empty: typed instead
    std::u16string typed;
    std::string text;      // what the import gives
};
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenedName : public FileDialogTest, public ::testing::WithParamInterface<OpenCase> {
protected:
    void SetUp() override {
        FileDialogTest::SetUp();
        fs::create_directories(documents + "/sub");
        // Each file has a text of its own, so a wrong match is noticed. The backslash in the
        // second name is an ordinary character of one file's name, and the lone byte 0xE9 in the
        // third is not valid UTF-8.
        for (auto [name, text] : std::vector<std::pair<std::string, std::string>>{
                 {" lead.txt", "lead"}, {"back\\slash.txt", "back"}, {"caf\xE9.txt", "latin"},
                 {"noext.txt", "noext"}, {"sub/inside.txt", "inside"}, {"plain", "no extension"}}) {
            WriteFile("home/Dokumente/" + name, text);
        }
    }
};

// Every name the open dialog lists opens; a typed name finds its file
// with the default extension, and a backslash typed separates folders.
TEST_P(OpenedName, ImportsTheFile) {
    const OpenCase& c = GetParam();
    std::vector<std::u16string> entries;
    Queue([] { Pick(IDM_IMPORT_FILE); });
    Queue([&] {
        // Read before the tap or the typing, so this is the list as the dialog first shows it.
        entries = testctl::ShownFileDialog().entries;
        if (!c.entry.empty())
            testctl::TapFileEntry(c.entry);
        else
            testctl::TypeFileName(c.typed);
        testctl::FinishFileDialog(true);
    });
    Queue([] { testctl::PressOk(); });
    CurrentText = "before";
    RunMainWindow();
    // Only tapped names have to be listed. "plain", for one, does not match *.txt and can only be
    // reached by typing.
    if (!c.entry.empty()) {
        EXPECT_NE(std::find(entries.begin(), entries.end(), c.entry), entries.end());
    }
    EXPECT_EQ(CurrentText, c.text);
    EXPECT_TRUE(phonetest::MessageTexts().empty());
}

// The same character counts differently by its origin: tapped, "back\slash.txt" is one file, while
// typed, "sub\inside" is the file inside.txt in the folder sub. The invalid byte is shown as
// U+FFFD, from which the real name cannot be rebuilt, so the tapped entry has to lead to its file
// in another way. "noext" gains .txt, but "plain" exists as typed and is taken as it is.
INSTANTIATE_TEST_SUITE_P(
    Names, OpenedName,
    ::testing::Values(OpenCase{"LeadingSpace", u" lead.txt", u"", "lead"},
                      OpenCase{"ListedBackslash", u"back\\slash.txt", u"", "back"},
                      OpenCase{"NotUtf8", u"caf\uFFFD.txt", u"", "latin"},
                      OpenCase{"TypedLeadingSpace", u"", u" lead.txt", "lead"},
                      OpenCase{"TypedWithoutExtension", u"", u"noext", "noext"},
                      OpenCase{"TypedExistingWithoutExtension", u"", u"plain", "no extension"},
                      OpenCase{"TypedBackslashSeparates", u"", u"sub\\inside", "inside"}),
    [](const auto& info) { return std::string(info.param.name); });

// The save dialog takes names as the open dialog does: a typed backslash
// separates folders, a listed name is the file it names.
TEST_F(FileDialogTest, SaveTakesNamesAsOpenDoes) {
    fs::create_directories(documents + "/sub");
    // The old contents let the checks below see that the listed files themselves were written
    // over, and not new files beside them.
    WriteFile("home/Dokumente/back\\slash.bmp", "old");
    WriteFile("home/Dokumente/caf\xE9.bmp", "old");
    CurrentText = "saved symbol";
    // Typed, or (after "|") tapped as listed.
    for (std::u16string name : {u"sub\\inside", u"|back\\slash.bmp", u"|caf\uFFFD.bmp"}) {
        Queue([] { Pick(IDM_SAVE_CURRENT); });
        Queue([name] {
            // The bar only marks a name to be tapped and is cut off; it is not part of any file
            // name.
            if (name[0] == u'|')
                testctl::TapFileEntry(name.substr(1));
            else
                testctl::TypeFileName(name);
            testctl::FinishFileDialog(true);
        });
        Queue([] { testctl::PressOk(); });
        RunMainWindow();
    }
    // Three saves without a message, two of them onto files that already exist.
    EXPECT_TRUE(phonetest::MessageTexts().empty());
    EXPECT_EQ(phonetest::ReadBytes(documents + "/sub/inside.bmp").substr(0, 2), "BM");
    // Together with the check for "back" further down, this rules out the opposite mistakes: a
    // typed backslash kept in a file name, and a listed one taken as the end of a folder.
    EXPECT_FALSE(phonetest::Exists(documents + "/sub\\inside.bmp"));
    EXPECT_EQ(phonetest::ReadBytes(documents + "/back\\slash.bmp").substr(0, 2), "BM");
    EXPECT_EQ(phonetest::ReadBytes(documents + "/caf\xE9.bmp").substr(0, 2), "BM");
    EXPECT_FALSE(phonetest::Exists(documents + "/back"));

    // What was saved opens again through the same name.
    Queue([] { Pick(IDM_IMPORT_FILE); });
    Queue([] {
        // The full name with .bmp is typed, since this dialog lists only *.txt and adds that
        // extension to a name it does not find.
        testctl::TypeFileName(u"sub\\inside.bmp");
        testctl::FinishFileDialog(true);
    });
    Queue([] { testctl::PressOk(); });
    RunMainWindow();
    // Only the beginning is compared: the import reads the bitmap as text and does not keep its
    // bytes unchanged.
    EXPECT_EQ(CurrentText.substr(0, 2), "BM");
}

// A name past the program's 255 characters is refused in the dialog's
// language, and the dialog stays open for a shorter one.
TEST_F(FileDialogTest, NameTooLongIsToldAndTheDialogStays) {
    for (UINT command : {IDM_IMPORT_FILE, IDM_SAVE_CURRENT}) {
        SCOPED_TRACE(command);
        // The messages of the first command would otherwise still be there when those of the
        // second are compared.
        testctl::ClearMessageBoxes();
        CurrentText = "kept text";
        bool stillShown = false;
        Queue([command] { Pick(command); });
        Queue([&] {
            // 304 characters with the extension, well past the 255 allowed.
            testctl::TypeFileName(std::u16string(300, u'x') + u".txt");
            testctl::FinishFileDialog(true);
            // Must be read before the cancel on the next line, which closes the dialog in any
            // case.
            stillShown = testctl::ShownFileDialog().shown;
            testctl::FinishFileDialog(false);
        });
        Queue([] { testctl::PressOk(); });
        RunMainWindow();
        EXPECT_TRUE(stillShown);
        EXPECT_EQ(phonetest::MessageTexts(),
                  std::vector<std::u16string>{u"ファイル名が長すぎます。短い名前を入力してください。"});
        EXPECT_EQ(CurrentText, "kept text");
    }
}

}  // namespace
