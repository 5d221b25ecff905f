// The common open and save dialogs, browsing the host's files.
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include "app/platform/hooks.h"
#include "app/platform/internal.h"

using namespace platform;

namespace {

DWORD lastDialogError = 0;

// "desc\0pattern\0desc\0pattern\0\0" as Qt's "desc (pattern)" filters.
QStringList Filters(LPCWSTR filter) {
    QStringList filters;
    if (!filter) return filters;
    while (*filter) {
        QString description = ToQString(filter);
        filter += WideLength(filter) + 1;
        if (!*filter) break;
        QString patterns = ToQString(filter);
        filter += WideLength(filter) + 1;
        filters << QStringLiteral("%1 (%2)").arg(description, patterns.replace(QChar(u';'), QChar(u' ')));
    }
    return filters;
}

BOOL RunFileDialog(OPENFILENAMEW* dialog, bool save) {
    lastDialogError = 0;
    if (!dialog || (dialog->lStructSize != OPENFILENAME_DEVICE_SIZE && dialog->lStructSize != sizeof(OPENFILENAMEW))) {
        lastDialogError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!dialog->lpstrFile || dialog->nMaxFile == 0) {
        lastDialogError = CDERR_INITIALIZATION;
        return FALSE;
    }
    std::u16string path;
    if (!hooks.fileDialog || !hooks.fileDialog(save, *dialog, &path)) {
        EnsureApplication();
        QFileDialog view(Desktop()->window(), ToQString(dialog->lpstrTitle), ToQString(dialog->lpstrInitialDir));
        view.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        view.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (save && !(dialog->Flags & OFN_OVERWRITEPROMPT)) view.setOption(QFileDialog::DontConfirmOverwrite);
        QStringList filters = Filters(dialog->lpstrFilter);
        if (!filters.isEmpty()) view.setNameFilters(filters);
        QString suffix = ToQString(dialog->lpstrDefExt);
        if (suffix.startsWith(QChar(u'.'))) suffix.remove(0, 1);
        if (!suffix.isEmpty()) view.setDefaultSuffix(suffix);
        if (view.exec() != QDialog::Accepted || view.selectedFiles().isEmpty()) return FALSE;
        path = view.selectedFiles().first().toStdU16String();
    }
    if (path.empty()) return FALSE;  // cancelled
    QString chosen = QString::fromStdU16String(path);
    QFileInfo info(chosen);
    QString suffix = ToQString(dialog->lpstrDefExt);
    if (suffix.startsWith(QChar(u'.'))) suffix.remove(0, 1);
    if (!suffix.isEmpty() && info.suffix().isEmpty() && !chosen.endsWith(QChar(u'.'))) {
        chosen += QChar(u'.') + suffix;
        info = QFileInfo(chosen);
    }
    std::u16string full = chosen.toStdU16String();
    if (full.size() + 1 > dialog->nMaxFile) {
        lastDialogError = FNERR_BUFFERTOOSMALL;
        if (dialog->nMaxFile >= 2) dialog->lpstrFile[0] = WCHAR(std::min<size_t>(full.size() + 1, 0xFFFF));
        return FALSE;
    }
    CopyWide(full, dialog->lpstrFile, int(dialog->nMaxFile));
    std::u16string title = info.fileName().toStdU16String();
    if (dialog->lpstrFileTitle && dialog->nMaxFileTitle) CopyWide(title, dialog->lpstrFileTitle, int(dialog->nMaxFileTitle));
    dialog->nFileOffset = WORD(full.size() - title.size());
    size_t dot = title.rfind(u'.');
    dialog->nFileExtension = WORD(dot == std::u16string::npos ? full.size() : dialog->nFileOffset + dot + 1);
    return TRUE;
}

}  // namespace

BOOL GetOpenFileNameW(OPENFILENAMEW* dialog) { return RunFileDialog(dialog, false); }
BOOL GetSaveFileNameW(OPENFILENAMEW* dialog) { return RunFileDialog(dialog, true); }
DWORD CommDlgExtendedError() { return lastDialogError; }
