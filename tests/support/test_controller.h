// Drives the simulated phone without a user, for headless runs
// (QT_QPA_PLATFORM=offscreen). A script is a queue of steps; each step runs
// in a later turn of whichever event loop is running then, so steps reach
// into nested modal dialogs: a step that opens a dialog returns only when the
// dialog ends, and the steps after it run inside the dialog's loop.
// The other calls act at once and may be used inside steps or before a run.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/windows.h"

namespace testctl {

// ---- Script
void Queue(std::function<void()> step);
bool ScriptDone();
// Problems met by the actions below ("no popup open", "item 32789 grayed").
// When the script runs dry while a dialog still waits, the dialogs are ended
// after a few seconds and that is recorded here too.
const std::vector<std::string>& Failures();
void ClearFailures();

// ---- Clipboard
void SetClipboardText(const std::u16string& text);
void ClearClipboard();
std::optional<std::u16string> ClipboardText();
// Another program holds the clipboard open: OpenClipboard fails.
void HoldClipboard(bool held);

// ---- File dialogs: answers for the next open or save dialogs, in order
// (nullopt: the user cancels). Without an answer the real dialog shows.
void AnswerFileDialog(std::optional<std::u16string> path);
struct FileDialogRecord {
    bool save = false;
    std::u16string title;
    std::u16string filter;  // "description|pattern|..." of the dialog's filter
    std::u16string defaultExtension;
};
const std::vector<FileDialogRecord>& FileDialogs();

// The file dialog shown when no answer was queued, as a user sees it.
struct FileDialogView {
    bool shown = false;
    std::u16string title;   // on the task bar
    std::u16string folder;  // host path of the listed folder
    std::vector<std::u16string> entries;  // folders end with "/"
    std::u16string name;
    std::u16string type;
    std::vector<std::u16string> texts;  // its labels, buttons, soft keys and title
    std::vector<RECT> parts;            // its controls in screen pixels
    // The list's scroll bar width, the type box's arrow width, the name's
    // text inset from the field's edge.
    std::vector<int> metrics;
};
FileDialogView ShownFileDialog();
// Puts text in the name field, as typing it would.
bool TypeFileName(const std::u16string& text);
bool TapFileEntry(const std::u16string& entry);
bool TapFolderUp();
// Taps the type box: its list opens as a popup.
bool TapFileType();
// The left soft key (open or save) or the right one (cancel).
bool FinishFileDialog(bool accept);

// ---- Message boxes: recorded instead of shown while recording is on; the
// box returns its first button (IDOK for MB_OK).
void RecordMessageBoxes(bool record);
struct MessageBoxRecord {
    HWND owner = nullptr;
    std::u16string caption;
    std::u16string text;
    UINT type = 0;
};
const std::vector<MessageBoxRecord>& MessageBoxes();
void ClearMessageBoxes();

// ---- Soft input panel, as the panel button does
void SetPanel(bool up);
bool PanelUp();
// Types into the focused field through the panel's keys ("\n" is Enter,
// "\b" Backspace); false when no field has the focus.
bool TypeText(const std::u16string& text);

// ---- Windows
HWND Foreground();              // the topmost open dialog, or NULL
std::u16string TaskBarCaption();  // as the task bar shows it
struct SoftKeyView {
    std::u16string text;
    bool enabled = false;
};
std::vector<SoftKeyView> ShownSoftKeys();  // as the menu bar shows them
// The program's top-level windows on the host's screen (the phone's among
// them), in host pixels.
std::vector<RECT> HostWindows();
// A key of the host's keyboard ('\n' Enter, 0x1B Escape), to whatever has
// the phone's focus; keys no control takes go on to the window.
bool PressKey(char16_t key);
bool PressOk();                 // the task bar's OK button
bool CloseForeground();         // WM_CLOSE to the topmost dialog
bool ClickItem(int id);         // a click on a button of the topmost dialog
bool FocusItem(int id);         // a tap on a control of the topmost dialog
// The focused edit field's scroll bar width and its text's inset from the
// field's left and top edges; empty without a focused field.
std::vector<int> EditFieldMetrics();
// Selects in the focused edit field, in device units (CR LF counts 2).
bool SelectText(int start, int end);
// The menu bar would fail on the next SHCreateMenuBar.
void FailNextMenuBar();

// ---- Menu bar of the topmost dialog
std::vector<std::u16string> SoftKeys();
// Presses soft key `index`: WM_INITMENUPOPUP, then the popup opens.
bool OpenPopup(int index);
// Picks the command from the open popup or its sub-popups as a user would:
// fails for a missing or grayed item. The popup closes, then WM_COMMAND.
bool PickCommand(UINT id);
void ClosePopup();
struct ItemState {
    bool found = false;
    bool enabled = false;
    bool checked = false;
};
// The item's state in the topmost dialog's menu bar, sub-popups included.
ItemState MenuItemState(UINT id);

// ---- What the screen shows, tapped as a user taps it (screen pixels)
// Taps soft key `index` of the topmost dialog: its popup opens on the screen.
bool TapSoftKey(int index);
// Taps the sub-popup item at `position` of the last opened popup.
bool TapSubmenu(int position);
// Taps the command in the last opened popup; the popups close, and the
// command arrives in a later turn: after the next step, before the one after.
bool TapMenuItem(UINT id);
// The open popups, the top-level one first.
std::vector<RECT> PopupRects();
// The items of the last opened popup, top to bottom ("" for a separator).
struct PopupItemView {
    UINT id = 0;
    std::u16string text;
    bool enabled = false;
};
std::vector<PopupItemView> PopupItems();
// A long press (the right button) at the point of the screen.
bool LongPress(int x, int y);
// The left button pressed at the point, held still for the time (the
// program's events keep coming meanwhile, the script's next steps wait),
// and released.
bool HoldPointer(int x, int y, int milliseconds);
// The pointer resting at the point of the screen, where a desktop would
// show a tooltip.
bool RestPointer(int x, int y);
// The message box shown while recording is off; empty when none shows.
RECT MessageBoxRect();
int MessageBoxLines();
bool PressMessageBoxButton(int id);
// Taps the panel's keys that type text, switching pages and shift as a
// user would; false at a character no page has, or with the panel down.
bool TapKeys(const std::u16string& text);
// The panel's character keys on the page it shows: label and place.
struct PanelKey {
    std::u16string label;
    RECT place{};
};
std::vector<PanelKey> PanelKeys();
// Pixels text takes in the topmost dialog's face.
int DialogTextWidth(const std::u16string& text);
// The area between the task bar and the menu bar.
RECT DesktopRect();

// ---- Screen
struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, row-major
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};
// Paints what is pending first, then grabs the whole device screen.
ScreenImage GrabScreen();
// Drops the phone screen (no dialog may be open), so the next use reads
// KVADRIKS_SCREEN again.
void ResetScreen();

}  // namespace testctl
