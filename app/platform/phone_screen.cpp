// The simulated phone: one desktop window that is the device's screen, with
// the task bar at the top, the menu bar with its soft keys and the panel
// button at the bottom, and the on-screen keyboard above the menu bar.
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

#include "app/platform/internal.h"

namespace platform {

namespace {

// Creates the phone window on first use and keeps its bars in step with the dialog on top of the
// stack. Refresh() rereads that dialog's caption, ok flag and menu bar, so RefreshScreen() has to
// follow a change to any of them. Input goes the other way: the ok button and the window's close
// button become messages to the top dialog, and a soft key opens its popup. The metrics are read
// once and kept until DropPhone(), so windows laid out in between share one scale.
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
    // Left to right, in menu order; Refresh() replaces them all, so a pointer must not be kept
    // across it.
    std::vector<QPushButton*> softKeys;

    QString Caption() const { return caption_->text(); }

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        if (CancelMessageBox()) return;
        if (HWND top = TopDialog()) PostMessageW(top, WM_CLOSE, 0, 0);
    }
    // Keys no control took: in a pop-up dialog Enter is its default button
    // (the focused push button, else IDOK) and Escape is IDCANCEL, as the
    // dialog manager does. A full-screen window's OK is the task bar's
    // button, so a stray Enter does not end it.
    void keyPressEvent(QKeyEvent* event) override {
        Window* top = Live(TopDialog());
        bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (!top || top->doneButton || (!enter && event->key() != Qt::Key_Escape)) return QWidget::keyPressEvent(event);
        int id = enter ? IDOK : IDCANCEL;
        if (Window* focused = Live(top->focus); enter && focused && focused->kind == WindowKind::Button &&
                                                focused->widget && focused->widget->hasFocus())
            id = focused->id;
        SendMessageW(TopDialog(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }

private:

    QLabel* caption_ = nullptr;
    QPushButton* ok_ = nullptr;
    QWidget* menuBar_ = nullptr;
    QPushButton* sipButton_ = nullptr;
    // Only compared with the current top, not used to reach a window, so it may outlive the
    // dialog.
    HWND shownTop_ = nullptr;
    QWidget* panel_ = nullptr;
};

PhoneScreen* phone = nullptr;

// The device has no tooltips and no desktop context menus: a long press
// in an edit field (held still, or the right button) opens the phone's own
// menu of the field, anywhere else it does nothing.
class PhoneEvents : public QObject {
public:
    explicit PhoneEvents(QObject* parent) : QObject(parent) {
        hold_.setSingleShot(true);
        hold_.setInterval(kHoldMilliseconds);
        QObject::connect(&hold_, &QTimer::timeout, this, [this] {
            if (phone && held_) OpenFieldMenu(held_, phone->mapFromGlobal(heldAt_));
            held_ = nullptr;
        });
    }

    static constexpr int kHoldMilliseconds = 600;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ContextMenu:
                hold_.stop();
                if (phone && object->isWidgetType())
                    OpenFieldMenu(static_cast<QWidget*>(object),
                                  phone->mapFromGlobal(static_cast<QContextMenuEvent*>(event)->globalPos()));
                return true;
            case QEvent::MouseButtonPress: {
                auto* press = static_cast<QMouseEvent*>(event);
                // The field itself, not a window the press goes on to.
                if (object->isWidgetType() && press->button() == Qt::LeftButton &&
                    InEditField(static_cast<QWidget*>(object))) {
                    held_ = static_cast<QWidget*>(object);
                    heldAt_ = press->globalPosition().toPoint();
                    hold_.start();
                }
                return false;
            }
            case QEvent::MouseMove: {
                // A finger that moves selects or scrolls instead.
                QPoint moved = static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - heldAt_;
                if (hold_.isActive() && moved.manhattanLength() > 4 * ScreenMetrics().scale) hold_.stop();
                return false;
            }
            case QEvent::MouseButtonRelease:
                hold_.stop();
                return false;
            case QEvent::ToolTip:
            case QEvent::WhatsThis:
            case QEvent::QueryWhatsThis:
                return true;
            default:
                return false;
        }
    }

private:
    QTimer hold_;
    QPointer<QWidget> held_;
    QPoint heldAt_;
};

PhoneScreen::PhoneScreen() {
    const Metrics& m = ScreenMetrics();
    setWindowTitle(QStringLiteral("Kvadriks"));
    setFixedSize(m.width, m.height);
    setFont(ShellFont());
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
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(128, 140, 168));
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

    panel_ = CreateKeyboard(this);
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

// The window whose caption and soft keys the bars show: the topmost one,
// unless it is a pop-up without a caption, which leaves the bars to the
// window it was opened over.
Window* BarsWindow() {
    const std::vector<HWND>& stack = DialogStack();
    for (auto d = stack.rbegin(); d != stack.rend(); ++d)
        if (Window* w = Live(*d); w && ((w->style & WS_CAPTION) == WS_CAPTION || w->fullScreen)) return w;
    return Live(TopDialog());
}

void PhoneScreen::Refresh() {
    HWND top = TopDialog();
    // A popup belongs to the window it was opened over.
    if (top != shownTop_) ClosePopups();
    shownTop_ = top;
    Window* w = BarsWindow();
    // The window beneath a pop-up shows through it but takes no taps.
    bool active = w && Handle(w) == top;
    HWND owner = w ? Handle(w) : nullptr;
    caption_->setText(w && (w->style & WS_CAPTION) ? ToQString(w->text.c_str()) : QString());
    ok_->setVisible(active && w->doneButton);
    for (QPushButton* key : softKeys) {
        key->hide();
        key->deleteLater();  // it may be the key whose press brought us here
    }
    softKeys.clear();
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
            key->setEnabled(active);
            key->show();
            QObject::connect(key, &QPushButton::clicked, key, [owner, i] { OpenMenuBarPopup(owner, i); });
            softKeys.push_back(key);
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
        static bool styled = false;
        if (!styled) {
            styled = true;
            QApplication::setStyle(MakePhoneStyle());
        }
        phone = new PhoneScreen;
        qApp->installEventFilter(new PhoneEvents(phone));
        phone->show();
        // The keys come to the phone from the start, also where no window
        // manager activates a new window.
        phone->activateWindow();
    }
    return *phone;
}

}  // namespace

const Metrics& ScreenMetrics() {
    if (!metricsRead) {
        metricsRead = true;
        // Starts again from the QVGA defaults, so values doubled by an earlier read are not
        // doubled twice.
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
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these must
    // be static and not locals.
    static int argc = 1;
    static char name[] = "kvadriks";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

QWidget* Desktop() { return Phone().desktop; }

QString TaskBarText() { return Phone().Caption(); }

std::vector<SoftKey> ShownSoftKeys() {
    std::vector<SoftKey> keys;
    for (QPushButton* key : Phone().softKeys) keys.push_back({key->text(), key->isEnabled()});
    return keys;
}

// In phone pixels, from the window's corner. An index without a key gives an empty rectangle.
QRect SoftKeyRect(int index) {
    PhoneScreen& p = Phone();
    if (index < 0 || size_t(index) >= p.softKeys.size()) return QRect();
    QPushButton* key = p.softKeys[size_t(index)];
    return QRect(key->mapTo(&p, QPoint(0, 0)), key->size());
}

void RefreshScreen() { Phone().Refresh(); }

// Asks without creating the phone: before it exists, the keyboard counts as down.
bool PanelIsUp() { return phone && phone->panelUp; }

void ShowPanel(bool up) {
    PhoneScreen& p = Phone();
    // No change sends no message, so a dialog that asks for the same state again while handling it
    // does not start an endless round.
    if (p.panelUp == up) return;
    p.SetPanel(up);
    // The state is changed first, so a program that resizes on this message sees the new one. The
    // stack is copied because a handler may open or end dialogs, and those gone by then are
    // skipped.
    for (HWND d : std::vector<HWND>(DialogStack()))
        if (Window* w = Live(d)) SendToDialog(w, WM_WININICHANGE, SPI_SETSIPINFO, 0);
}

QImage GrabPhone() { return Phone().grab().toImage().convertToFormat(QImage::Format_ARGB32); }

void DropPhone() {
    delete phone;
    phone = nullptr;
    // The next use reads the environment again, so a new phone can have another profile.
    metricsRead = false;
}

}  // namespace platform

