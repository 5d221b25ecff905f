// The common open and save dialogs as the phone shows them: full screen,
// the folder on top, the list of its folders and matching files, the name
// and the type below, the command on the left soft key. A folder is listed
// from its directory entries alone: no file is opened or read to be shown,
// so a pipe or a device in it cannot hold the program.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringList>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/platform/hooks.h"
#include "app/platform/internal.h"

using namespace platform;

namespace {

// Set back to 0 at the start of each RunFileDialog call and left there on a cancel, so a caller
// that gets FALSE can tell a cancel (0) from a failure (a code) through CommDlgExtendedError.
DWORD lastDialogError = 0;

// Entry i has the command 100 + i, well above IDOK and IDCANCEL, because all of them arrive in the
// same WM_COMMAND branch of Proc.
constexpr UINT kFirstType = 100;  // command of the type list's first entry

// QVGA pixels, multiplied by the profile's scale.
constexpr int kMargin = 3;
constexpr int kRow = 20;
constexpr int kLabelGap = 4;
constexpr int kUp = 40;
constexpr int kIcon = 16;

const char16_t* const kFolderLabel = u"フォルダ:";
const char16_t* const kNameLabel = u"名前:";
const char16_t* const kTypeLabel = u"種類:";
const char16_t* const kUpText = u"上へ";
const char16_t* const kOpenKey = u"開く";
const char16_t* const kSaveKey = u"保存";
const char16_t* const kCancelKey = u"キャンセル";
const char16_t* const kOpenTitle = u"開く";
const char16_t* const kSaveTitle = u"名前を付けて保存";
const char16_t* const kCaption = u"エラー";
const char16_t* const kNotFound = u"ファイルが見つかりません。名前を確認してください。";
const char16_t* const kFolderNotFound = u"フォルダが見つかりません。名前を確認してください。";
const char16_t* const kNotAFile = u"これはファイルではないため、選択できません。";
const char16_t* const kFolderUnreadable = u"このフォルダの内容を読み取れません。";
const char16_t* const kNameTooLong = u"ファイル名が長すぎます。短い名前を入力してください。";

// One choice of the type box. An empty pattern list lets every name through Matches.
struct FileType {
    QString description;
    QStringList patterns;
};

// "desc\0pattern;pattern\0...\0\0" as its descriptions and patterns.
std::vector<FileType> Types(LPCWSTR filter) {
    std::vector<FileType> types;
    // Each step skips a string and its terminator. "Text\0*.txt; *.log\0\0" gives the description
    // "Text" with the patterns "*.txt" and "*.log", then the second closing zero ends the loop. A
    // null filter gives no types at all.
    while (filter && *filter) {
        QString description = ToQString(filter);
        filter += WideLength(filter) + 1;
        // A description with no pattern string after it is dropped; reading on would go past the
        // end of the list.
        if (!*filter) break;
        QStringList patterns = ToQString(filter).split(QChar(u';'), Qt::SkipEmptyParts);
        for (QString& p : patterns) p = p.trimmed();
        filter += WideLength(filter) + 1;
        types.push_back({description, patterns});
    }
    return types;
}

QString Extension(LPCWSTR defaultExtension) {
    QString suffix = ToQString(defaultExtension);
    // Callers may give the extension with or without its dot: ".txt" and "txt" both become "txt",
    // since WithExtension adds the dot itself.
    if (suffix.startsWith(QChar(u'.'))) suffix.remove(0, 1);
    return suffix;
}

// The default extension when the name has none and does not end in a dot.
QString WithExtension(const QString& path, const QString& suffix) {
    // With the suffix "txt", "notes" becomes "notes.txt", while "notes.md" and "notes." stay as
    // they are. The closing dot is how a user asks for a name without an extension.
    if (suffix.isEmpty() || path.endsWith(QChar(u'.')) || !QFileInfo(path).suffix().isEmpty()) return path;
    return path + QChar(u'.') + suffix;
}

// Paths here are device paths with "/" between folders; the host's bytes
// of one.
QByteArray Host(const QString& path) { return HostBytes(path.toStdU16String().c_str()); }

// stat() never opens the file: it cannot wait on a pipe or a device.
enum class Kind { Missing, Folder, File, Other };
Kind KindOf(const QString& path) {
    struct stat st {};
    if (::stat(Host(path).constData(), &st) != 0) return Kind::Missing;
    return S_ISDIR(st.st_mode) ? Kind::Folder : S_ISREG(st.st_mode) ? Kind::File : Kind::Other;
}

// What a name given for path means: the path as given, else without the
// spaces around its name, each with the default extension where it has
// none; the first that exists, else the last tried (what a save creates).
struct Resolved {
    QString path;
    Kind kind = Kind::Missing;
};
Resolved Resolve(const QString& path, const QString& suffix) {
    QString name = QFileInfo(path).fileName();
    QString trimmed = path.left(path.size() - name.size()) + name.trimmed();
    Resolved last;
    for (const QString& candidate : {path, trimmed}) {
        for (const QString& named : {candidate, WithExtension(candidate, suffix)}) {
            last = {named, KindOf(named)};
            if (last.kind != Kind::Missing) return last;
        }
    }
    return last;
}

struct Entry {
    QString name;
    bool folder = false;
};

// Patterns are encoded like the raw directory names before the comparison, and case is ignored, so
// "*.txt" also finds "A.TXT". One matching pattern is enough.
bool Matches(const QByteArray& name, const QStringList& patterns) {
    if (patterns.isEmpty()) return true;
    for (const QString& p : patterns)
        if (fnmatch(QFile::encodeName(p).constData(), name.constData(), FNM_CASEFOLD) == 0) return true;
    return false;
}

// The folder's sub-folders and its regular files that match, from the
// directory entries; the type of an entry that does not carry one is asked
// with fstatat, which opens nothing. False when the folder cannot be read.
bool List(const QString& folder, const QStringList& patterns, std::vector<Entry>* entries) {
    entries->clear();
    int fd = ::open(Host(folder).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;  // ".", ".." and hidden files
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN || type == DT_LNK) {
            struct stat st {};
            if (fstatat(fd, e->d_name, &st, 0) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        QByteArray name(e->d_name);
        if (type == DT_DIR)
            entries->push_back({DeviceName(name), true});
        else if (type == DT_REG && Matches(name, patterns))
            entries->push_back({DeviceName(name), false});
    }
    closedir(dir);
    std::sort(entries->begin(), entries->end(), [](const Entry& a, const Entry& b) {
        if (a.folder != b.folder) return a.folder;
        int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return true;
}

// The documents folder the desktop names (XDG), else home, else the root.
QString StartFolder(LPCWSTR initial) {
    if (initial && *initial) {
        QString given = QDir::cleanPath(ToQString(initial).replace(QChar(u'\\'), QChar(u'/')));
        if (KindOf(given) == Kind::Folder) return given;
    }
    QString documents = DeviceName(QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    if (!documents.isEmpty() && KindOf(documents) == Kind::Folder) return QDir::cleanPath(documents);
    QString home = DeviceName(QFile::encodeName(QDir::homePath()));
    if (KindOf(home) == Kind::Folder) return QDir::cleanPath(home);
    return QStringLiteral("/");
}

class FileDialog;
// Set for the duration of Run. Proc finds its object through it, the functions in namespace
// platform reach the dialog through it, and RunFileDialog refuses a second dialog while it is set.
FileDialog* shownDialog = nullptr;

// The type box opens its list as a popup of the phone, inside the screen.
class TypeBox : public QComboBox {
public:
    TypeBox(QWidget* parent, HWND dialog, HMENU menu) : QComboBox(parent), dialog_(dialog), menu_(menu) {}
    // Replaces the combo box's own list with the phone menu, placed at the box's rectangle in
    // window coordinates. The menu entries carry the commands from kFirstType on, which Proc turns
    // into ChooseType.
    void showPopup() override { OpenPopupAt(dialog_, menu_, QRect(mapTo(window(), QPoint(0, 0)), size())); }

private:
    HWND dialog_;
    HMENU menu_;
};

class FileDialog {
public:
    FileDialog(const OPENFILENAMEW* record, bool save) : save_(save) {
        types_ = Types(record->lpstrFilter);
        typeIndex_ = record->nFilterIndex >= 1 && record->nFilterIndex <= types_.size()
                         ? int(record->nFilterIndex) - 1
                         : 0;
        folder_ = StartFolder(record->lpstrInitialDir);
        suffix_ = Extension(record->lpstrDefExt);
        maxFile_ = record->nMaxFile;
        title_ = record->lpstrTitle && *record->lpstrTitle ? ToQString(record->lpstrTitle)
                                                            : QString::fromUtf16(save ? kSaveTitle : kOpenTitle);
        if (record->lpstrFile && record->lpstrFile[0]) startName_ = ToQString(record->lpstrFile);
    }
    ~FileDialog() {
        if (typeMenu_) DestroyMenu(typeMenu_);
    }

    // Runs the dialog; the chosen host path, or empty when cancelled.
    QString Run(HWND owner) {
        std::vector<WORD> t = Template();
        // Must be set before the call below, because WM_INITDIALOG arrives inside it and Proc
        // ignores messages while there is no shown dialog. The template in t has to outlive that
        // call too.
        shownDialog = this;
        DialogBoxIndirectParamW(ProcessModule(), reinterpret_cast<const DLGTEMPLATE*>(t.data()), owner, Proc,
                                0);
        shownDialog = nullptr;
        // The result of the modal call is not needed: Accept alone sets chosen_, so it stays empty
        // after a cancel or when the dialog could not be made.
        return chosen_;
    }

    bool State(FileDialogState* state) const {
        if (!list_) return false;
        state->title = title_;
        state->folder = folder_;
        state->name = name_->text();
        state->type = type_->currentText();
        state->entries.clear();
        for (const Entry& e : entries_) state->entries << (e.folder ? ShownName(e.name) + QChar(u'/') : ShownName(e.name));
        state->texts = QStringList{folderLabel_->text(), up_->text(), nameLabel_->text(), typeLabel_->text(),
                                   type_->currentText(), title_, QString::fromUtf16(save_ ? kSaveKey : kOpenKey),
                                   QString::fromUtf16(kCancelKey)};
        state->parts.clear();
        for (QWidget* w : Parts()) state->parts.push_back(QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()));
        QStyleOptionComboBox box;
        box.initFrom(type_);
        box.editable = false;
        QStyleOptionFrame frame;
        frame.initFrom(name_);
        frame.lineWidth = name_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, name_);
        // The line edit keeps 2 pixels of its own beside the text.
        int inset = name_->style()->subElementRect(QStyle::SE_LineEditContents, &frame, name_).left() +
                    name_->textMargins().left() + 2;
        state->metrics = {list_->verticalScrollBar()->sizeHint().width(),
                          type_->style()->subControlRect(QStyle::CC_ComboBox, &box, QStyle::SC_ComboBoxArrow, type_).width(),
                          inset};
        return true;
    }

    void SetName(const QString& name) { name_->setText(name); }

    bool TapEntry(const QString& shown) {
        for (int i = 0; i < list_->count(); ++i)
            if (list_->item(i)->text() == shown || shown == list_->item(i)->text() + QChar(u'/')) {
                Tap(i);
                return true;
            }
        return false;
    }

    void Up() {
        QString parent = QFileInfo(folder_).path();
        if (folder_ != QStringLiteral("/")) Show(QDir::cleanPath(parent));
    }

    void OpenTypes() { type_->showPopup(); }

    // Takes the same paths as the soft keys. Accepting can leave the dialog open, for an empty
    // name, a folder or an error message.
    void Finish(bool accept) {
        if (accept)
            Accept();
        else
            EndDialog(handle_, IDCANCEL);
    }

private:
    // Its controls, top to bottom.
    std::vector<QWidget*> Parts() const {
        // State reports the rectangles in this order and Create shows the controls from the same
        // list, so a new control belongs here as well. All pointers must be set before the call.
        return {folderLabel_, path_, up_, list_, nameLabel_, name_, typeLabel_, type_};
    }

    // Writes a DLGTEMPLATE in memory as 16-bit words: style, extended style, item count, four
    // words of position and size, menu, class, title, then the font. The order is fixed by the
    // format, and the font fields are present because DS_SETFONT is in the style.
    std::vector<WORD> Template() const {
        std::vector<WORD> t;
        // Low word first, as a DWORD lies in memory on a little-endian machine: 0x80C00040 becomes
        // 0x0040, 0x80C0.
        auto dword = [&](DWORD v) {
            t.push_back(WORD(v & 0xFFFF));
            t.push_back(WORD(v >> 16));
        };
        auto text = [&](const std::u16string& s) {
            for (char16_t c : s) t.push_back(c);
            t.push_back(0);
        };
        dword(WS_POPUP | WS_CAPTION | DS_SETFONT);
        dword(0);
        t.push_back(0);  // no items: the dialog makes its own
        // Position and size stay zero, because SHInitDialog in Create sizes the dialog to the full
        // screen.
        for (int i = 0; i < 4; ++i) t.push_back(0);
        t.push_back(0);  // menu
        t.push_back(0);  // class
        text(title_.toStdU16String());
        t.push_back(9);
        text(u"MS UI Gothic");
        return t;
    }

    static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM) {
        FileDialog* self = shownDialog;
        // Messages outside Run find no object to work on.
        if (!self) return FALSE;
        switch (message) {
            case WM_INITDIALOG: self->Create(window); break;
            case WM_WININICHANGE:
                // The input panel went up or down, which changes the height left for the list.
                if (wParam == SPI_SETSIPINFO) self->LayOut();
                break;
            case WM_COMMAND: {
                UINT id = LOWORD(wParam);
                if (id == IDOK) self->Accept();
                if (id == IDCANCEL) EndDialog(window, IDCANCEL);
                // The upper bound is the number of types, so with three types the commands 100 to
                // 102 select and 103 is ignored.
                if (id >= kFirstType && id < kFirstType + self->types_.size()) self->ChooseType(int(id - kFirstType));
                break;
            }
            default: break;
        }
        // FALSE for every message leaves the default handling in place. For WM_INITDIALOG it also
        // tells the dialog manager that the focus has been set already, which Create does for the
        // name field.
        return FALSE;
    }

    void Create(HWND window) {
        handle_ = window;
        SHINITDLGINFO init{};
        init.dwMask = SHIDIM_FLAGS;
        init.hDlg = window;
        init.dwFlags = SHIDIF_SIZEDLGFULLSCREEN;
        SHInitDialog(&init);
        SHMENUBARINFO bar{};
        bar.cbSize = sizeof bar;
        bar.hwndParent = window;
        bar.dwFlags = SHCMBF_HMENU;
        HMENU keys = MakeMenu({{IDOK, save_ ? kSaveKey : kOpenKey}, {IDCANCEL, kCancelKey}});
        bar.nToolBarId = reinterpret_cast<UINT_PTR>(keys);
        if (!SHCreateMenuBar(&bar)) DestroyMenu(keys);  // the caption's close still cancels

        std::vector<std::pair<UINT, std::u16string>> choices;
        for (size_t i = 0; i < types_.size(); ++i)
            choices.push_back({UINT(kFirstType + i), types_[i].description.toStdU16String()});
        typeMenu_ = MakeMenu(choices);
        CheckMenuItem(typeMenu_, UINT(kFirstType + typeIndex_), MF_BYCOMMAND | MF_CHECKED);

        QWidget* client = Live(window)->widget;
        folderLabel_ = new QLabel(QString::fromUtf16(kFolderLabel), client);
        path_ = new QLabel(client);
        up_ = new QPushButton(QString::fromUtf16(kUpText), client);
        up_->setFocusPolicy(Qt::NoFocus);
        QObject::connect(up_, &QPushButton::clicked, up_, [this] { Up(); });
        list_ = new QListWidget(client);
        list_->setFocusPolicy(Qt::NoFocus);
        list_->setIconSize(QSize(kIcon, kIcon) * ScreenMetrics().scale);
        list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QObject::connect(list_, &QListWidget::itemClicked, list_, [this](QListWidgetItem* item) {
            Tap(list_->row(item));
        });
        QObject::connect(list_, &QListWidget::itemActivated, list_, [this](QListWidgetItem* item) {
            int row = list_->row(item);
            if (row >= 0 && !entries_[size_t(row)].folder) Accept();
        });
        nameLabel_ = new QLabel(QString::fromUtf16(kNameLabel), client);
        name_ = new QLineEdit(client);
        // The field's own margins (2 pixels beside the text, 1 above and
        // below) at the profile's scale.
        int more = ScreenMetrics().scale - 1;
        name_->setTextMargins(2 * more, more, 2 * more, more);
        name_->setText(startName_);
        typeLabel_ = new QLabel(QString::fromUtf16(kTypeLabel), client);
        type_ = new TypeBox(client, window, typeMenu_);
        type_->setFocusPolicy(Qt::NoFocus);
        for (const FileType& t : types_) type_->addItem(t.description);
        type_->setCurrentIndex(typeIndex_);
        for (QWidget* w : Parts()) w->show();
        LayOut();
        Show(folder_);
        name_->setFocus(Qt::OtherFocusReason);
    }

    // Rows of the QVGA layout, multiplied; the list takes what the panel
    // leaves between the folder row and the name and type rows.
    void LayOut() {
        Window* w = Live(handle_);
        // A panel change can arrive before Create has made the controls, or when the window is no
        // longer live.
        if (!w || !list_) return;
        const Metrics& m = ScreenMetrics();
        int s = m.scale;
        int width = w->widget->width();
        // Panel and desktop edges are screen coordinates; taking off DesktopTop turns them into
        // the dialog's own. The widget's height then limits the result.
        int bottom = (PanelIsUp() ? m.PanelTop() : m.DesktopBottom()) - m.DesktopTop();
        bottom = std::min(bottom, w->widget->height());
        int row = kRow * s, margin = kMargin * s, label = LabelWidth();
        folderLabel_->setGeometry(margin, margin, label, row);
        up_->setGeometry(width - margin - kUp * s, margin, kUp * s, row);
        // What is left between the label and the button, with three margins. At scale 1, width 240
        // and label 50 this is 240 - 9 - 50 - 40 = 141: the path runs from 53 to 194 and the
        // button starts at 197.
        path_->setGeometry(margin + label, margin, width - 3 * margin - label - kUp * s, row);
        // The two lower rows are placed upward from the bottom, so they move with the panel. At
        // scale 1 and bottom 268 the type row starts at 245 and the name row at 222, which leaves
        // the list 222 - 3 - 26 = 193 pixels. The list keeps at least one row's height however
        // little is left.
        int typeTop = bottom - margin - row;
        int nameTop = typeTop - margin - row;
        typeLabel_->setGeometry(margin, typeTop, label, row);
        type_->setGeometry(margin + label, typeTop, width - 2 * margin - label, row);
        nameLabel_->setGeometry(margin, nameTop, label, row);
        name_->setGeometry(margin + label, nameTop, width - 2 * margin - label, row);
        int listTop = 2 * margin + row;
        list_->setGeometry(margin, listTop, width - 2 * margin, std::max(row, nameTop - margin - listTop));
        ShowPath();
    }

    // The widest label and a gap, so the fields line up after them.
    // Measured at the QVGA size, so the VGA layout is exactly twice it.
    int LabelWidth() const {
        int s = ScreenMetrics().scale;
        QFont base = folderLabel_->font();
        // The font is scaled down for measuring and the result scaled up again. At scale 2 a
        // 24-pixel font is measured at 12; a widest label of 45 gives (45 + 4) * 2 = 98, twice the
        // 49 of scale 1. A font sized in points has no pixel size and is measured as it is.
        if (base.pixelSize() > 0) base.setPixelSize(std::max(1, base.pixelSize() / s));
        QFontMetrics metrics(base);
        int widest = 0;
        for (QLabel* l : {folderLabel_, nameLabel_, typeLabel_})
            widest = std::max(widest, metrics.horizontalAdvance(l->text()));
        return (widest + kLabelGap) * s;
    }

    void ShowPath() {
        path_->setText(path_->fontMetrics().elidedText(ShownName(folder_), Qt::ElideLeft, std::max(1, path_->width())));
    }

    void Show(const QString& folder) {
        std::vector<Entry> entries;
        if (!List(folder, types_.empty() ? QStringList() : types_[size_t(typeIndex_)].patterns, &entries)) {
            if (list_) MessageBoxW(handle_, kFolderUnreadable, kCaption, MB_OK | MB_ICONERROR);
            return;
        }
        folder_ = folder;
        entries_ = std::move(entries);
        list_->clear();
        QStyle* style = list_->style();
        QIcon folderIcon = style->standardIcon(QStyle::SP_DirIcon);
        QIcon fileIcon = style->standardIcon(QStyle::SP_FileIcon);
        for (const Entry& e : entries_) new QListWidgetItem(e.folder ? folderIcon : fileIcon, ShownName(e.name), list_);
        ShowPath();
    }

    // A folder opens; a file's name goes into the name field.
    void Tap(int row) {
        if (row < 0 || size_t(row) >= entries_.size()) return;
        const Entry& e = entries_[size_t(row)];
        if (e.folder) {
            Show(QDir::cleanPath(folder_ + QChar(u'/') + e.name));
        } else {
            name_->setText(ShownName(e.name));
            tapped_ = e.name;
        }
    }

    void ChooseType(int index) {
        if (index < 0 || size_t(index) >= types_.size()) return;
        // The old mark has to go before typeIndex_ changes, since the index is what finds it.
        // Listing the folder again applies the new patterns.
        CheckMenuItem(typeMenu_, UINT(kFirstType + typeIndex_), MF_BYCOMMAND | MF_UNCHECKED);
        typeIndex_ = index;
        CheckMenuItem(typeMenu_, UINT(kFirstType + typeIndex_), MF_BYCOMMAND | MF_CHECKED);
        type_->setCurrentIndex(index);
        Show(folder_);
    }

    void Fail(const char16_t* text) { MessageBoxW(handle_, text, kCaption, MB_OK | MB_ICONERROR); }

    // The name is taken in the folder unless it is a path of its own; a
    // folder named opens in the list. A listed name is taken exactly as it
    // is listed; a typed backslash separates folders, as on the device.
    void Accept() {
        QString typed = name_->text();
        if (typed.trimmed().isEmpty()) return;
        if (!tapped_.isEmpty() && typed == ShownName(tapped_))
            typed = tapped_;
        else
            typed.replace(QChar(u'\\'), QChar(u'/'));
        if (typed == QStringLiteral("~") || typed.startsWith(QStringLiteral("~/")))
            typed = DeviceName(QFile::encodeName(QDir::homePath())) + typed.mid(1);
        Resolved named = Resolve(
            QDir::cleanPath(QDir::isAbsolutePath(typed) ? typed : folder_ + QChar(u'/') + typed), suffix_);
        if (named.kind == Kind::Folder) {
            Show(named.path);
            name_->clear();
            return;
        }
        // The program's buffer holds the path and its terminating zero.
        if (size_t(named.path.size()) + 1 > maxFile_) return Fail(kNameTooLong);
        if (named.kind == Kind::Other) return Fail(kNotAFile);
        if (named.kind == Kind::Missing) {
            if (!save_) return Fail(kNotFound);
            if (KindOf(QFileInfo(named.path).path()) != Kind::Folder) return Fail(kFolderNotFound);
        }
        chosen_ = named.path;
        EndDialog(handle_, IDOK);
    }

    bool save_;
    std::vector<FileType> types_;
    int typeIndex_ = 0;
    QString folder_;
    QString suffix_;
    size_t maxFile_ = MAX_PATH;
    QString tapped_;  // the file last tapped in the list, as the device names it
    QString title_;
    QString startName_;
    QString chosen_;
    std::vector<Entry> entries_;
    HWND handle_ = nullptr;
    HMENU typeMenu_ = nullptr;
    QLabel* folderLabel_ = nullptr;
    QLabel* path_ = nullptr;
    QPushButton* up_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLabel* typeLabel_ = nullptr;
    TypeBox* type_ = nullptr;
};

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
    if (shownDialog || (dialog->hwndOwner && !Live(dialog->hwndOwner))) {
        lastDialogError = CDERR_INITIALIZATION;
        return FALSE;
    }
    std::u16string path;
    if (!hooks.fileDialog || !hooks.fileDialog(save, *dialog, &path)) {
        EnsureApplication();
        FileDialog view(dialog, save);
        path = view.Run(dialog->hwndOwner ? dialog->hwndOwner : TopDialog()).toStdU16String();
    }
    if (path.empty()) return FALSE;  // cancelled
    QString chosen = Resolve(QString::fromStdU16String(path), Extension(dialog->lpstrDefExt)).path;
    QFileInfo info(chosen);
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

namespace platform {

bool ShownFileDialog(FileDialogState* state) { return shownDialog && shownDialog->State(state); }
bool SetFileDialogName(const QString& name) {
    FileDialogState state;
    // The state itself is not used; filling it proves that the controls exist, which SetName
    // relies on.
    if (!ShownFileDialog(&state)) return false;
    shownDialog->SetName(name);
    return true;
}
bool TapFileDialogEntry(const QString& entry) { return shownDialog && shownDialog->TapEntry(entry); }
bool TapFileDialogUp() {
    if (!shownDialog) return false;
    shownDialog->Up();
    return true;
}
bool OpenFileDialogTypes() {
    FileDialogState state;
    if (!ShownFileDialog(&state)) return false;
    shownDialog->OpenTypes();
    return true;
}
bool FinishFileDialog(bool accept) {
    FileDialogState state;
    if (!ShownFileDialog(&state)) return false;
    shownDialog->Finish(accept);
    return true;
}

}  // namespace platform

BOOL GetOpenFileNameW(OPENFILENAMEW* dialog) { return RunFileDialog(dialog, false); }
BOOL GetSaveFileNameW(OPENFILENAMEW* dialog) { return RunFileDialog(dialog, true); }
DWORD CommDlgExtendedError() { return lastDialogError; }
