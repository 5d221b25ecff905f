// Message boxes: modal, inside the phone's screen and at most its width,
// with the caption, the text wrapped, the icon and the buttons the program
// asks for. Laid out at the QVGA scale and drawn multiplied by the
// profile's scale.
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <vector>

#include "app/platform/hooks.h"
#include "app/platform/internal.h"

using namespace platform;

namespace {

// QVGA pixels.
constexpr int kCaptionHeight = 20;
constexpr int kMargin = 6;
constexpr int kIconSize = 24;
constexpr int kButtonWidth = 64;
constexpr int kButtonHeight = 22;
constexpr int kButtonGap = 6;
constexpr int kTextPixels = 12;
// Floor for the box width. LayOut still limits the width to the screen afterwards, so a screen
// narrower than this wins.
constexpr int kNarrowest = 160;

// The order in the list matters: the first choice answers Enter, the last one answers Escape and
// Cancel().
struct Choice {
    QString label;
    int id;
};

// Sized in QVGA pixels on purpose. LayOut measures with this font and paintEvent draws with it
// under a scaled painter, so a font already scaled would be enlarged twice and overflow its
// rectangles.
QFont BaseFont() {
    QFont font = DialogFont(u"MS UI Gothic", 9);
    font.setPixelSize(kTextPixels);
    return font;
}

// Covers the whole phone and draws the box inside itself. frame_ is in phone pixels; base_,
// textRect_ and ButtonRect() are QVGA pixels counted from the box's corner, so a position must be
// converted before the two are compared.
class BoxView : public QWidget {
public:
    BoxView(QWidget* phone, QString caption, QString text, UINT type) : QWidget(phone), caption_(caption), text_(text) {
        setFocusPolicy(Qt::StrongFocus);
        // The type packs two choices: bits 4 to 7 pick the icon and the low four the buttons.
        // MB_OKCANCEL | MB_ICONQUESTION is 0x21, giving icon 0x20 and button set 1.
        icon_ = type & 0xF0;
        switch (type & 0x0F) {
            case MB_OKCANCEL: choices_ = {{QStringLiteral("OK"), IDOK}, {QStringLiteral("キャンセル"), IDCANCEL}}; break;
            // Any other button set gets OK alone. The list is thus never empty, which front() and
            // back() rely on.
            default: choices_ = {{QStringLiteral("OK"), IDOK}}; break;
        }
        // Comes last because the layout depends on the icon, the number of buttons and both
        // strings.
        LayOut();
    }

    // Zero means not answered yet; MessageBoxW turns it into IDOK.
    int result = 0;
    QEventLoop* loop = nullptr;

    QRect Frame() const { return frame_; }
    int Lines() const { return lines_; }

    // Records the answer and stops the loop, but leaves the widget alive: this runs inside the
    // widget's own event handlers, and MessageBoxW still has to read the result before deleting
    // it.
    void Answer(int id) {
        result = id;
        if (loop) loop->quit();
    }
    void Cancel() { Answer(choices_.back().id); }
    // An id the box does not offer is refused and the box stays open, so IDCANCEL returns false on
    // a box with only OK.
    bool Press(int id) {
        for (const Choice& c : choices_)
            if (c.id == id) {
                Answer(id);
                return true;
            }
        return false;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        int s = ScreenMetrics().scale;
        // Behind the box the screen is dimmed a little: it takes no taps.
        painter.fillRect(rect(), QColor(0, 0, 0, 48));
        // The move is in phone pixels, so it must come before the scaling. With the frame at (40,
        // 100) and scale 2, the point (6, 20) of the box lands at (52, 140).
        painter.translate(frame_.topLeft());
        painter.scale(s, s);
        QRect box(0, 0, base_.width(), base_.height());
        painter.fillRect(box, Qt::white);
        painter.fillRect(QRect(0, 0, box.width(), kCaptionHeight), QColor(24, 48, 96));
        painter.setPen(Qt::white);
        painter.setFont(BaseFont());
        painter.drawText(QRect(kMargin, 0, box.width() - 2 * kMargin, kCaptionHeight), Qt::AlignVCenter | Qt::AlignLeft,
                         caption_);
        painter.setPen(QPen(Qt::black, 1));
        // The half-pixel inset puts the one-pixel pen on whole pixels; with antialiasing it would
        // otherwise blur over two.
        painter.drawRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
        if (icon_) DrawIcon(painter, QRect(kMargin, kCaptionHeight + kMargin, kIconSize, kIconSize));
        painter.setPen(Qt::black);
        // Text taller than textRect_ is clipped here, since LayOut caps the height to what the
        // desktop can hold.
        painter.drawText(textRect_, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text_);
        for (size_t i = 0; i < choices_.size(); ++i) {
            QRect button = ButtonRect(i);
            painter.setPen(QPen(Qt::black, 1));
            painter.setBrush(QColor(232, 232, 236));
            painter.drawRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5));
            painter.drawText(button, Qt::AlignCenter, choices_[i].label);
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        int s = ScreenMetrics().scale;
        // The reverse of the painter's transform: (52, 140) with the frame at (40, 100) and scale
        // 2 gives (6, 20). A release outside every button changes nothing.
        QPoint at = (event->position().toPoint() - frame_.topLeft()) / s;
        for (size_t i = 0; i < choices_.size(); ++i)
            if (ButtonRect(i).contains(at)) Answer(choices_[i].id);
    }
    // The base handler would ignore the press and Qt would offer it to the parent; this empty one
    // accepts it, so it stops at the box.
    void mousePressEvent(QMouseEvent*) override {}

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) Answer(choices_.front().id);
        if (event->key() == Qt::Key_Escape) Answer(choices_.back().id);
    }

private:
    // The narrowest box that shows the caption and the buttons; wider as the
    // text needs, up to the screen's width, the text wrapped inside.
    void LayOut() {
        const Metrics& m = ScreenMetrics();
        int screenWidth = m.width / m.scale;
        QFontMetrics metrics(BaseFont());
        // Text starts at 6 without an icon and at 6 + 24 + 6 = 36 with one.
        int textLeft = kMargin + (icon_ ? kIconSize + kMargin : 0);
        int buttons = int(choices_.size()) * kButtonWidth + (int(choices_.size()) - 1) * kButtonGap + 2 * kMargin;
        int oneLine = textLeft + metrics.horizontalAdvance(text_) + kMargin;
        // The widest need wins, then the screen limits it. Two buttons need 2 * 64 + 6 + 12 = 146,
        // so a short text gives the minimum of 160.
        int width = std::clamp(std::max({oneLine, buttons, metrics.horizontalAdvance(caption_) + 2 * kMargin,
                                         kNarrowest}),
                               0, screenWidth);
        int textWidth = width - textLeft - kMargin;
        int desktopHeight = (m.DesktopBottom() - m.DesktopTop()) / m.scale;
        // The three margins lie above the text, between text and buttons, and below the buttons:
        // 20 + 18 + 22 = 60.
        int fixed = kCaptionHeight + 3 * kMargin + kButtonHeight;
        // The huge height leaves only the width to limit the wrapping, so the bounds show the full
        // height the text wants.
        QRect bounds = metrics.boundingRect(QRect(0, 0, textWidth, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft, text_);
        int textHeight = std::min(std::max(bounds.height(), icon_ ? kIconSize : 0), desktopHeight - fixed);
        // Rounded to the nearest line: 29 pixels at a spacing of 14 count as 2. It uses the
        // unclipped bounds, so lines that do not fit are counted too.
        lines_ = std::max(1, (bounds.height() + metrics.lineSpacing() / 2) / metrics.lineSpacing());
        textRect_ = QRect(textLeft, kCaptionHeight + kMargin, textWidth, textHeight);
        base_ = QSize(width, fixed + textHeight);
        // Centred on the desktop, between the bars.
        QSize size = base_ * m.scale;
        frame_ = QRect(QPoint((m.width - size.width()) / 2,
                              m.DesktopTop() + (m.DesktopBottom() - m.DesktopTop() - size.height()) / 2),
                       size);
    }

    // Shared by painting and hit testing, so a button is tapped where it is drawn. In a box 160
    // wide, two buttons take 134 and start at 13 and 83.
    QRect ButtonRect(size_t i) const {
        int count = int(choices_.size());
        int all = count * kButtonWidth + (count - 1) * kButtonGap;
        int left = (base_.width() - all) / 2 + int(i) * (kButtonWidth + kButtonGap);
        return QRect(left, base_.height() - kMargin - kButtonHeight, kButtonWidth, kButtonHeight);
    }

    void DrawIcon(QPainter& painter, const QRect& r) const {
        painter.setPen(Qt::NoPen);
        QString mark;
        switch (icon_) {
            case MB_ICONERROR: painter.setBrush(QColor(200, 32, 32)); mark = QStringLiteral("×"); break;
            case MB_ICONWARNING: painter.setBrush(QColor(230, 170, 0)); mark = QStringLiteral("!"); break;
            case MB_ICONQUESTION: painter.setBrush(QColor(32, 80, 180)); mark = QStringLiteral("?"); break;
            default: painter.setBrush(QColor(32, 80, 180)); mark = QStringLiteral("i"); break;
        }
        painter.drawEllipse(r);
        painter.setPen(Qt::white);
        QFont font = BaseFont();
        font.setPixelSize(18);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(r, Qt::AlignCenter, mark);
        // The caller goes on to draw the text and labels, so the base font has to be put back.
        painter.setFont(BaseFont());
    }

    QString caption_;
    QString text_;
    UINT icon_ = 0;
    std::vector<Choice> choices_;
    QSize base_;
    QRect frame_;
    QRect textRect_;
    int lines_ = 1;
};

// The innermost open box. The pointer clears itself if Qt deletes the widget together with its
// parent.
QPointer<BoxView> shown;

}  // namespace

namespace platform {

QRect MessageBoxRect() { return shown ? shown->Frame() : QRect(); }
int MessageBoxLines() { return shown ? shown->Lines() : 0; }
bool PressMessageBoxButton(int id) { return shown && shown->Press(id); }
bool CancelMessageBox() {
    if (!shown) return false;
    shown->Cancel();
    return true;
}

}  // namespace platform

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    if (owner && !Live(owner)) return 0;
    int answer = IDOK;
    // A hook that returns true answers in place of the box, and no window is made.
    if (hooks.messageBox && hooks.messageBox(owner, text, caption, type, &answer)) return answer;
    EnsureApplication();
    ClosePopups();
    QWidget* phone = Desktop()->window();
    // The box covers the phone, so nothing under it takes a tap or a key.
    BoxView* outer = shown;
    auto* view = new BoxView(phone, ToQString(caption ? caption : u""), ToQString(text ? text : u""), type);
    view->setGeometry(phone->rect());
    view->show();
    view->raise();
    view->setFocus(Qt::OtherFocusReason);
    // Boxes can nest, because the loop below runs events that may open another. The previous one
    // is kept in outer and put back afterwards.
    shown = view;
    QEventLoop loop;
    view->loop = &loop;
    loop.exec();
    // The loop can also stop without an answer, for instance when the application quits; that
    // counts as OK.
    int result = view->result ? view->result : IDOK;
    delete view;
    shown = outer;
    if (HWND top = TopDialog()) InvalidateRect(top, nullptr, FALSE);
    return result;
}
