// What the main, edit and about windows share: running a dialog from its
// template, the menu bar, the clipboard test, the error messages.
#pragma once

#include "app/platform/windows.h"

// The system's messages.
namespace messages {
inline constexpr const WCHAR* kCaption = u"エラー";
inline constexpr const WCHAR* kMenuBarFailed = u"メニューバーの生成に失敗しました。";
inline constexpr const WCHAR* kNoClipboardText = u"クリップボードにテキストがないようです。";
inline constexpr const WCHAR* kNoText = u"現在バーコードがありません。";
// The encoder refuses the text: too long for the level, or a broken double-byte character.
inline constexpr const WCHAR* kTooLong = u"テキストが長すぎるため、この誤り訂正レベルではQRコードにできません。";
inline constexpr const WCHAR* kBadDoubleByte = u"テキストに正しくない2バイト文字があるため、QRコードにできません。";
inline constexpr const WCHAR* kSaveFailed = u"ビットマップファイルを保存できませんでした。";
// Texts beyond the 4095 units of the conversion buffers.
inline constexpr const WCHAR* kClipboardCut =
    u"クリップボードのテキストが長すぎるため、先頭から4095バイトまでの部分だけを読み込みました。";
inline constexpr const WCHAR* kEditCut = u"テキストが長すぎるため、先頭から4095バイトまでの部分だけを保存しました。";
inline constexpr const WCHAR* kTooLongToEdit = u"テキストが長すぎるため、編集できません。";
// Characters the device's code page has no code for became "?".
inline constexpr const WCHAR* kReplaced = u"この端末の文字コードで表せない文字があるため、その文字を「?」に置き換えました。";
}  // namespace messages

// The error box of a window: caption "エラー", error icon, one OK button.
void ShowError(HWND owner, const WCHAR* text);

// Runs dialog template id of the program modally; -1 when it is missing.
INT_PTR RunDialog(int id, HWND owner, DLGPROC procedure, LPARAM parameter = 0);

// Full screen with the caption's OK button, panel lowered, and a menu bar
// from menu id; the menu-bar message when the bar cannot be made.
void SetUpFullScreen(HWND window, int menuId);

// The menu of popup index of the window's menu bar; NULL without a bar.
HMENU PopupMenu(HWND window, int index);

// Whether the clipboard can be opened and holds Unicode text; closed again.
bool ClipboardHasText(HWND owner);

// The item grayed or enabled.
void EnableItem(HMENU menu, UINT id, bool enabled);
