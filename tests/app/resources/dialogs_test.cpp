// The three window templates, read back through the resource calls.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/app/resources/program_module.h"
#include "tests/app/resources/resource_reader.h"

namespace {

// A control has either a text or a picture: bitmap 0 means no picture, and the id 0xFFFF means the
// control has no id of its own.
struct ExpectedControl {
    uint16_t id;
    uint16_t classAtom;
    std::u16string text;
    uint16_t bitmap;
    int16_t x, y, cx, cy;
    uint32_t style;
};

struct DialogCase {
    const char* name;
    uint16_t id;
    uint32_t style;
    uint32_t exStyle;
    // In dialog units, as the template stores them, not in pixels.
    int16_t cx, cy;
    std::u16string caption;
    std::vector<ExpectedControl> controls;
};

// Numbers as the windows need them, written out rather than taken from the
// platform's macros, so a wrong macro in the resource script shows here.
const DialogCase kDialogs[] = {
    {"about", IDD_ABOUT, 0x90800840, 0, 127, 147, u"",
     {{1000, 0x0080, u"Закрыть", 0, 36, 132, 50, 14, 0x50010300},
      {0xFFFF, 0x0082, u"", 144, 0, 0, 127, 147, 0x5000000E}}},
    {"main", IDD_MAIN, 0x90C00040, 0x80000000, 156, 129, u"Квадрикс", {}},
    {"edit", IDD_EDIT, 0x80C80040, 0, 156, 129, u"Редактировать",
     {{1003, 0x0081, u"", 0, 1, 1, 154, 127, 0x50A110C4}}},
};

// Checks the stored bytes alone, without building a window, so a failure here lies in the template
// and not in how the platform runs it.
TEST(DialogTemplates, MatchTheWindowsTheyBuild) {
    for (const DialogCase& c : kDialogs) {
        SCOPED_TRACE(c.name);
        auto [data, size] = ResourceBytes(MAKEINTRESOURCEW(c.id), RT_DIALOG);
        ASSERT_NE(data, nullptr);
        auto dialog = resreader::ReadDialog(data, size);
        ASSERT_TRUE(dialog.has_value()) << "template runs past its end or has stray bytes";
        EXPECT_EQ(dialog->style, c.style);
        EXPECT_EQ(dialog->exStyle, c.exStyle);
        EXPECT_EQ(dialog->x, 0);
        EXPECT_EQ(dialog->y, 0);
        EXPECT_EQ(dialog->cx, c.cx);
        EXPECT_EQ(dialog->cy, c.cy);
        EXPECT_EQ(dialog->menu, 0);
        EXPECT_EQ(dialog->windowClass, 0);
        EXPECT_EQ(dialog->caption, c.caption);
        EXPECT_EQ(dialog->pointSize, 9);
        EXPECT_EQ(dialog->typeface, u"MS UI Gothic");
        // Stops the test on a mismatch, because the loop indexes both lists by the expected count.
        ASSERT_EQ(dialog->controls.size(), c.controls.size());
        for (size_t i = 0; i < c.controls.size(); ++i) {
            SCOPED_TRACE(i);
            const resreader::Control& got = dialog->controls[i];
            const ExpectedControl& want = c.controls[i];
            EXPECT_EQ(got.id, want.id);
            EXPECT_EQ(got.classAtom, want.classAtom);
            EXPECT_EQ(got.text, want.text);
            EXPECT_EQ(got.bitmap, want.bitmap);
            EXPECT_EQ(got.x, want.x);
            EXPECT_EQ(got.y, want.y);
            EXPECT_EQ(got.cx, want.cx);
            EXPECT_EQ(got.cy, want.cy);
            EXPECT_EQ(got.style, want.style);
            // The expected table has no column for this, as none of the controls has an extended
            // style.
            EXPECT_EQ(got.exStyle, 0u);
        }
    }
}


// What a dialog built from the template shows at WM_INITDIALOG.
struct Seen {
    std::u16string caption;
    std::vector<std::pair<int, std::u16string>> controls;  // id, text; missing ids left out
    // The one field the caller fills in. It must be set before the dialog runs, as RecordingProc
    // reads it to know which ids to look for.
    const DialogCase* expected = nullptr;
};

// Longer texts are cut to 127 characters; the zeroed buffer gives an empty string if nothing is
// written.
std::u16string WindowText(HWND window) {
    WCHAR buffer[128] = {};
    GetWindowTextW(window, buffer, 128);
    return buffer;
}

INT_PTR CALLBACK RecordingProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE;
    // The address of the caller's Seen, handed through the last argument of
    // DialogBoxIndirectParamW.
    Seen* seen = reinterpret_cast<Seen*>(lParam);
    seen->caption = WindowText(dialog);
    for (const ExpectedControl& c : seen->expected->controls) {
        if (c.id == 0xFFFF) continue;  // the picture has no id to find it by
        // A missing control adds no entry, so the lists differ in the test instead of a null
        // window being asked for its text.
        if (HWND control = GetDlgItem(dialog, c.id)) seen->controls.emplace_back(c.id, WindowText(control));
    }
    // Ends the dialog before it waits for input, so no queued step is needed. The value 42 cannot
    // be confused with the 0 or -1 of a dialog that failed to start.
    EndDialog(dialog, 42);
    return FALSE;
}

TEST(DialogTemplates, RunAsWindowsWithTheirControls) {
    for (const DialogCase& c : kDialogs) {
        SCOPED_TRACE(c.name);
        auto [data, size] = ResourceBytes(MAKEINTRESOURCEW(c.id), RT_DIALOG);
        ASSERT_NE(data, nullptr);
        Seen seen;
        seen.expected = &c;
        // The call returns only when the dialog has ended, so the local record and the case it
        // points to outlive every use by the procedure.
        INT_PTR result = DialogBoxIndirectParamW(ProgramModule(), reinterpret_cast<const DLGTEMPLATE*>(data),
                                                 nullptr, RecordingProc, reinterpret_cast<LPARAM>(&seen));
        ASSERT_EQ(result, 42) << "the platform refused the template";
        EXPECT_EQ(seen.caption, c.caption);
        std::vector<std::pair<int, std::u16string>> want;
        // Leaves out the same controls as RecordingProc and keeps the template's order, so the two
        // lists can be compared directly.
        for (const ExpectedControl& e : c.controls)
            if (e.id != 0xFFFF) want.emplace_back(e.id, e.text);
        EXPECT_EQ(seen.controls, want);
    }
}

}  // namespace
