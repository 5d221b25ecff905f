// The standard controls at the profile's scale: on the VGA screen every
// metric of a scroll bar, a type box, a frame and a button is twice the
// QVGA one, and their pictures (arrows, frames, bevels, which hold no text)
// are drawn at the QVGA size into a painter that doubles them, as the device
// doubles what a program draws at the QVGA scale.
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

#include <memory>

#include "app/platform/internal.h"

namespace platform {

namespace {

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int CeilDiv(int a, int b) { return -FloorDiv(-a, b); }

QRect Shrunk(const QRect& r, int s) {
    int left = FloorDiv(r.left(), s), top = FloorDiv(r.top(), s);
    return QRect(left, top, CeilDiv(r.left() + r.width(), s) - left, CeilDiv(r.top() + r.height(), s) - top);
}

QRect Grown(const QRect& r, int s) { return QRect(r.x() * s, r.y() * s, r.width() * s, r.height() * s); }

// A copy of the option, of its own kind, at the QVGA scale. Shared, so
// that the copy is destroyed as what it is: the options' destructor is not
// virtual.
std::shared_ptr<QStyleOption> AtBase(const QStyleOption* option, int s) {
    std::shared_ptr<QStyleOption> copy;
    if (auto* o = qstyleoption_cast<const QStyleOptionSlider*>(option))
        copy = std::make_shared<QStyleOptionSlider>(*o);
    else if (auto* o = qstyleoption_cast<const QStyleOptionComboBox*>(option))
        copy = std::make_shared<QStyleOptionComboBox>(*o);
    else if (auto* o = qstyleoption_cast<const QStyleOptionSpinBox*>(option))
        copy = std::make_shared<QStyleOptionSpinBox>(*o);
    else if (auto* o = qstyleoption_cast<const QStyleOptionButton*>(option))
        copy = std::make_shared<QStyleOptionButton>(*o);
    else if (auto* o = qstyleoption_cast<const QStyleOptionFrame*>(option)) {
        auto frame = std::make_shared<QStyleOptionFrame>(*o);
        frame->lineWidth = std::max(frame->lineWidth > 0 ? 1 : 0, frame->lineWidth / s);
        frame->midLineWidth /= s;
        copy = std::move(frame);
    } else if (auto* o = qstyleoption_cast<const QStyleOptionComplex*>(option))
        copy = std::make_shared<QStyleOptionComplex>(*o);
    else
        copy = std::make_shared<QStyleOption>(*option);
    copy->rect = Shrunk(copy->rect, s);
    return copy;
}

// The pictures without text; text is drawn at the screen's own size.
bool DrawnAtBase(QStyle::PrimitiveElement element) {
    switch (element) {
        case QStyle::PE_IndicatorArrowUp:
        case QStyle::PE_IndicatorArrowDown:
        case QStyle::PE_IndicatorArrowLeft:
        case QStyle::PE_IndicatorArrowRight:
        case QStyle::PE_IndicatorCheckBox:
        case QStyle::PE_IndicatorRadioButton:
        case QStyle::PE_IndicatorItemViewItemCheck:
        case QStyle::PE_Frame:
        case QStyle::PE_FrameLineEdit:
        case QStyle::PE_PanelLineEdit:
        case QStyle::PE_FrameFocusRect:
        case QStyle::PE_FrameDefaultButton:
        case QStyle::PE_FrameButtonBevel:
        case QStyle::PE_PanelButtonBevel:
        case QStyle::PE_PanelButtonCommand:
            return true;
        default:
            return false;
    }
}

bool DrawnAtBase(QStyle::ComplexControl control) {
    return control == QStyle::CC_ScrollBar || control == QStyle::CC_ComboBox;
}

class PhoneStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        int value = QProxyStyle::pixelMetric(metric, option, widget);
        int s = Scale();
        return value > 0 ? value * s : value;
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        int s = Scale();
        if (s == 1 || !option || !DrawnAtBase(element)) return QProxyStyle::drawPrimitive(element, option, painter, widget);
        AtBaseScale([&](const QStyleOption* base) { QProxyStyle::drawPrimitive(element, base, painter, widget); },
                    option, painter, s);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        int s = Scale();
        if (s == 1 || !option || !DrawnAtBase(control))
            return QProxyStyle::drawComplexControl(control, option, painter, widget);
        AtBaseScale(
            [&](const QStyleOption* base) {
                QProxyStyle::drawComplexControl(control, static_cast<const QStyleOptionComplex*>(base), painter, widget);
            },
            option, painter, s);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        int s = Scale();
        if (s == 1 || !option || !DrawnAtBase(control)) return QProxyStyle::subControlRect(control, option, part, widget);
        std::shared_ptr<QStyleOption> base = AtBase(option, s);
        ++atBase_;
        QRect r = QProxyStyle::subControlRect(control, static_cast<const QStyleOptionComplex*>(base.get()), part, widget);
        --atBase_;
        return Grown(r, s);
    }

private:
    // Inside a drawing at the QVGA scale, every metric is the QVGA one.
    int Scale() const { return atBase_ ? 1 : ScreenMetrics().scale; }

    template <class Draw>
    void AtBaseScale(Draw draw, const QStyleOption* option, QPainter* painter, int s) const {
        std::shared_ptr<QStyleOption> base = AtBase(option, s);
        painter->save();
        painter->scale(s, s);
        ++atBase_;
        draw(base.get());
        --atBase_;
        painter->restore();
    }

    mutable int atBase_ = 0;
};

}  // namespace

QStyle* MakePhoneStyle() { return new PhoneStyle; }

}  // namespace platform
