// The simulated phone: one desktop window that is the device's screen, with
// the task bar at the top, the menu bar with its soft keys and the panel
// button at the bottom, and the on-screen keyboard above the menu bar.
#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

#include "app/platform/internal.h"

namespace platform {

namespace {

Metrics metrics;
bool metricsRead = false;

// The device's window: closing it closes the foreground window, as the
// phone's close button does.
class PhoneScreen : public QWidget {
public:
    PhoneScreen();
    void Refresh();
    void SetPanel(bool up);
    bool panelUp = false;
    QWidget* desktop = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        if (HWND top = TopDialog()) PostMessageW(top, WM_CLOSE, 0, 0);
    }

private:
    QWidget* BuildPanel();
    void PressKey(const QString& key);

    QLabel* caption_ = nullptr;
    QPushButton* ok_ = nullptr;
    QWidget* menuBar_ = nullptr;
    QPushButton* sipButton_ = nullptr;
    std::vector<QPushButton*> softKeys_;
    QWidget* panel_ = nullptr;
};

PhoneScreen* phone = nullptr;

// The bars and soft-key menus are the shell's own: Cyrillic reads better in a
// proportional Latin face, with the Japanese face behind it for the rest.
QFont BarFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("IPAPGothic")});
    font.setPixelSize(12 * ScreenMetrics().scale);
    return font;
}

PhoneScreen::PhoneScreen() {
    const Metrics& m = ScreenMetrics();
    setWindowTitle(QStringLiteral("Kvadriks"));
    setFixedSize(m.width, m.height);
    setFont(BarFont());
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);

    auto* taskBar = new QWidget(this);
    taskBar->setGeometry(0, 0, m.width, m.taskBar);
    taskBar->setAutoFillBackground(true);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(24, 48, 96));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Button, QColor(24, 48, 96));
    taskBar->setPalette(dark);
    caption_ = new QLabel(taskBar);
    caption_->setGeometry(4 * m.scale, 0, m.width - 40 * m.scale, m.taskBar);
    ok_ = new QPushButton(QStringLiteral("ok"), taskBar);
    ok_->setGeometry(m.width - 34 * m.scale, 2 * m.scale, 32 * m.scale, m.taskBar - 4 * m.scale);
    ok_->setFocusPolicy(Qt::NoFocus);
    ok_->hide();
    QObject::connect(ok_, &QPushButton::clicked, ok_, [] {
        if (HWND top = TopDialog()) SendMessageW(top, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });

    desktop = new QWidget(this);
    desktop->setGeometry(0, m.DesktopTop(), m.width, m.DesktopBottom() - m.DesktopTop());

    panel_ = BuildPanel();
    panel_->setGeometry(0, m.PanelTop(), m.width, m.panel);
    panel_->hide();

    menuBar_ = new QWidget(this);
    menuBar_->setGeometry(0, m.DesktopBottom(), m.width, m.menuBar);
    menuBar_->setAutoFillBackground(true);
    menuBar_->setPalette(dark);
    sipButton_ = new QPushButton(QStringLiteral("⌨"), menuBar_);
    sipButton_->setFocusPolicy(Qt::NoFocus);
    sipButton_->setGeometry((m.width - 28 * m.scale) / 2, 2 * m.scale, 28 * m.scale, m.menuBar - 4 * m.scale);
    QObject::connect(sipButton_, &QPushButton::clicked, sipButton_, [this] { ShowPanel(!panelUp); });
}

QWidget* PhoneScreen::BuildPanel() {
    const Metrics& m = ScreenMetrics();
    auto* panel = new QWidget(this);
    panel->setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(200, 200, 208));
    panel->setPalette(palette);
    const char* rows[] = {"1234567890", "qwertyuiop", "asdfghjkl\b", "zxcvbnm\n", " "};
    int rowHeight = m.panel / 5;
    for (int row = 0; row < 5; ++row) {
        QString keys = QString::fromLatin1(rows[row]);
        int count = int(keys.size());
        int keyWidth = row == 4 ? m.width / 2 : m.width / 10;
        int left = (m.width - keyWidth * count) / 2;
        for (int i = 0; i < count; ++i) {
            QString key = keys.mid(i, 1);
            QString label = key == u"\b" ? QStringLiteral("←") : key == u"\n" ? QStringLiteral("↵") : key;
            auto* button = new QPushButton(label, panel);
            button->setFocusPolicy(Qt::NoFocus);
            button->setGeometry(left + i * keyWidth, row * rowHeight, keyWidth, rowHeight);
            QObject::connect(button, &QPushButton::clicked, button, [this, key] { PressKey(key); });
        }
    }
    return panel;
}

void PhoneScreen::PressKey(const QString& key) {
    HWND focus = GetFocus();
    if (Window* w = Live(focus); w && w->kind == WindowKind::Edit) TypeIntoEdit(w, key.toStdU16String());
}

void PhoneScreen::Refresh() {
    HWND top = TopDialog();
    Window* w = Live(top);
    caption_->setText(w && (w->style & WS_CAPTION) ? ToQString(w->text.c_str()) : QString());
    ok_->setVisible(w && w->doneButton);
    for (QPushButton* key : softKeys_) {
        key->hide();
        key->deleteLater();  // it may be the key whose press brought us here
    }
    softKeys_.clear();
    const Metrics& m = ScreenMetrics();
    Window* bar = w ? Live(w->menuBar) : nullptr;
    const std::vector<MenuItem>* items = bar ? MenuItems(bar->menu) : nullptr;
    int count = items ? int(items->size()) : 0;
    sipButton_->setVisible(!(bar && (bar->style & SHCMBF_HIDESIPBUTTON)));
    if (count > 0) {
        int sip = 32 * m.scale;
        int each = (m.width - sip) / count;
        for (int i = 0; i < count; ++i) {
            auto* key = new QPushButton(ToQString((*items)[size_t(i)].text.c_str()), menuBar_);
            key->setFocusPolicy(Qt::NoFocus);
            key->setFlat(true);
            int left = i * each + (i >= (count + 1) / 2 ? sip : 0);
            key->setGeometry(left, 0, each, m.menuBar);
            key->show();
            QObject::connect(key, &QPushButton::clicked, key, [top, i, key] { OpenMenuBarPopup(top, i, key); });
            softKeys_.push_back(key);
        }
    }
    panel_->raise();
}

void PhoneScreen::SetPanel(bool up) {
    panelUp = up;
    panel_->setVisible(up);
    panel_->raise();
}

PhoneScreen& Phone() {
    if (!phone) {
        EnsureApplication();
        phone = new PhoneScreen;
        phone->show();
    }
    return *phone;
}

}  // namespace

const Metrics& ScreenMetrics() {
    if (!metricsRead) {
        metricsRead = true;
        metrics = Metrics{};
        const char* profile = std::getenv("KVADRIKS_SCREEN");
        // A program without the high-resolution marker sees the QVGA screen.
        if (profile && QString::fromLatin1(profile).compare(QStringLiteral("VGA"), Qt::CaseInsensitive) == 0 &&
            HiResAware()) {
            Metrics& m = metrics;
            m.scale = 2;
            m.width *= 2;
            m.height *= 2;
            m.taskBar *= 2;
            m.menuBar *= 2;
            m.panel *= 2;
            m.dpi *= 2;
        }
    }
    return metrics;
}

}  // namespace platform

// Fontconfig, under Qt's font database, keeps its caches until the process
// ends; the leak checker is told so rather than every test.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace platform {

void EnsureApplication() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "kvadriks";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

QWidget* Desktop() { return Phone().desktop; }

void RefreshScreen() { Phone().Refresh(); }

bool PanelIsUp() { return phone && phone->panelUp; }

void ShowPanel(bool up) {
    PhoneScreen& p = Phone();
    if (p.panelUp == up) return;
    p.SetPanel(up);
    for (HWND d : std::vector<HWND>(DialogStack()))
        if (Window* w = Live(d)) SendToDialog(w, WM_WININICHANGE, SPI_SETSIPINFO, 0);
}

QImage GrabPhone() { return Phone().grab().toImage().convertToFormat(QImage::Format_ARGB32); }

void DropPhone() {
    delete phone;
    phone = nullptr;
    metricsRead = false;
}

QFont DialogFont(const std::u16string& face, int pointSize) {
    // The device's face is proportional, with Japanese and Cyrillic glyphs;
    // so is the proportional IPA Gothic, with the fixed one behind it.
    QString family = face == u"MS UI Gothic" || face.empty() ? QStringLiteral("IPAPGothic") : ToQString(face.c_str());
    QFont font(family);
    font.setFamilies({family, QStringLiteral("IPAGothic")});
    font.setStyleHint(QFont::SansSerif);
    int pixels = (std::max(pointSize, 1) * ScreenMetrics().dpi + 36) / 72;
    font.setPixelSize(pixels);
    return font;
}

}  // namespace platform

