// The clipboard is the desktop's: text copied in another program can be
// read here and the other way round. The device's text has CR LF line
// breaks where the desktop's has LF; the blocks are local memory blocks.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <cstdlib>
#include <map>

#include "app/platform/hooks.h"
#include "app/platform/internal.h"

namespace {

// Maps each live LocalAlloc block to its requested size; LocalSize and LocalFree recognise no
// other pointers. The function-local static is built on first use, whatever the initialization
// order of other files.
std::map<void*, size_t>& Blocks() {
    static std::map<void*, size_t> blocks;
    return blocks;
}

bool clipboardOpen = false;
HWND clipboardOwner = nullptr;
HLOCAL handedOut = nullptr;  // the last block given by GetClipboardData; the clipboard's
HLOCAL setBlock = nullptr;   // the last block given to SetClipboardData; the clipboard's too

// Frees the slot's previous block, so a pointer obtained from it earlier is dead after this call.
// A null block just empties the slot.
void Replace(HLOCAL* slot, HLOCAL block) {
    if (*slot) LocalFree(*slot);
    *slot = block;
}

QClipboard* Desktop() {
    platform::EnsureApplication();
    return QGuiApplication::clipboard();
}

bool HasText() {
    const QMimeData* data = Desktop()->mimeData();
    return data && data->hasText();
}

QString DeviceText() {
    QString text = Desktop()->text();
    // Folding CR LF to LF first keeps existing pairs from growing a second CR: "a CR LF b LF c"
    // becomes "a CR LF b CR LF c".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar(u'\n'), QStringLiteral("\r\n"));
    return text;
}

void SetDesktopText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Desktop()->setText(text);
}

}  // namespace

HLOCAL LocalAlloc(UINT flags, size_t bytes) {
    // A request for zero bytes still allocates one, so null means only failure; the recorded size
    // stays 0.
    void* block = (flags & LMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Blocks()[block] = bytes;
    return block;
}

HLOCAL LocalFree(HLOCAL block) {
    if (!block) return nullptr;
    auto it = Blocks().find(block);
    if (it == Blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        // Failure is reported by handing the block back; null means it was freed, or was null
        // already.
        return block;
    }
    Blocks().erase(it);
    std::free(block);
    return nullptr;
}

size_t LocalSize(HLOCAL block) {
    auto it = Blocks().find(block);
    if (it == Blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return it->second;
}

BOOL OpenClipboard(HWND owner) {
    // The same owner may open it again, but this is a flag and not a count: a single
    // CloseClipboard closes it.
    if (platform::ClipboardHeldByOther() || (clipboardOpen && clipboardOwner != owner)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    clipboardOpen = true;
    clipboardOwner = owner;
    return TRUE;
}

BOOL CloseClipboard() {
    if (!clipboardOpen) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    clipboardOpen = false;
    clipboardOwner = nullptr;
    return TRUE;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    // Either format is on offer whenever the desktop has text, since GetClipboardData converts on
    // request.
    return (format == CF_UNICODETEXT || format == CF_TEXT) && HasText();
}

HANDLE GetClipboardData(UINT format) {
    if (!clipboardOpen) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    if ((format != CF_UNICODETEXT && format != CF_TEXT) || !HasText()) return nullptr;
    std::u16string text = DeviceText().toStdU16String();
    HLOCAL block = nullptr;
    if (format == CF_UNICODETEXT) {
        // The extra unit stays zero from LPTR and terminates the text: two characters take 6
        // bytes.
        block = LocalAlloc(LPTR, (text.size() + 1) * sizeof(WCHAR));
        if (block) std::copy(text.begin(), text.end(), static_cast<WCHAR*>(block));
    } else {
        // With no buffer the call only measures, and length -1 makes the count include the
        // terminating zero.
        int bytes = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
        block = bytes > 0 ? LocalAlloc(LPTR, size_t(bytes)) : nullptr;
        if (block) WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, static_cast<char*>(block), bytes, nullptr, nullptr);
    }
    // The block outlives CloseClipboard but not the next request that gets this far, so callers
    // copy what they need and must not free it.
    Replace(&handedOut, block);
    return block;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    if (!clipboardOpen) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    size_t size = LocalSize(data);
    // LocalSize gives 0 for a pointer LocalAlloc did not make, so such handles are refused along
    // with empty blocks. On this path the block still belongs to the caller.
    if (format != CF_UNICODETEXT || !size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const WCHAR* text = static_cast<const WCHAR*>(data);
    // The text may lack a zero, so the block's end bounds it too; the division drops an odd last
    // byte, 7 bytes giving 3 units.
    size_t units = size / sizeof(WCHAR), length = 0;
    while (length < units && text[length]) ++length;
    SetDesktopText(QString::fromUtf16(text, qsizetype(length)));
    // The desktop already has its own copy of the text; the block is kept so that the caller's
    // handle stays valid until a later call replaces it.
    Replace(&setBlock, data);
    return data;
}

namespace platform {
// Without a hook installed, no other program counts as holding the clipboard.
bool ClipboardHeldByOther() { return hooks.clipboardHeld && hooks.clipboardHeld(); }
}  // namespace platform
