// Draws the program's pictures and writes them in the formats the resource
// table embeds: placeholder.bmp (220 x 220, 8 bpp), about.bmp (220 x 220,
// 16 bpp 5-5-5) and program.ico (16 ... 128 px, 8 bpp each); with a second
// folder also the same icon in full colour for the desktop entry
// (kvadriks-16.png ... kvadriks-128.png).
//
//   kvadriks-make-artwork <output folder> [<icon folder>]
//
// A build tool: its output is committed under app/resources/artwork, and
// the build only embeds those files.
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "encoder/qr_encoder.h"

namespace {

// ---------------------------------------------------------------- symbols

// A real symbol of the text, made by our own encoder.
std::vector<std::vector<bool>> EncodedSymbol(const char* text, ErrorCorrectionLevel level) {
    auto encoder = std::make_unique<QrEncoder>();
    encoder->SetText(text);
    encoder->level = level;
    encoder->Encode();
    int n = encoder->Size();
    // The grid is indexed row first, dark[y][x], while IsDark takes x first. DrawSymbol reads it
    // as dark[r][c], so swapping the order here would mirror the symbols along the diagonal.
    std::vector<std::vector<bool>> dark(n, std::vector<bool>(n, false));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) dark[y][x] = encoder->IsDark(x, y);
    return dark;
}

// Version 1 (21 modules) and version 2 (25 modules) symbols.
std::vector<std::vector<bool>> SmallSymbol() { return EncodedSymbol("KVADRIKS", ErrorCorrectionLevel::L); }
std::vector<std::vector<bool>> LargerSymbol() {
    // At level M a version 1 symbol holds at most 20 alphanumeric characters and this text has 26.
    // A shorter text could fall back to 21 modules and change the module size in the pictures that
    // use it.
    return EncodedSymbol("KVADRIKS QR CODE GENERATOR", ErrorCorrectionLevel::M);
}

// Only dark modules are painted, so the caller must have laid a light background and left its own
// margin. The module side comes from the width alone: the area has to be square and the grid
// non-empty. The painter keeps the empty pen and the ink brush afterwards, so callers that go on
// drawing outlines must set their pen again.
void DrawSymbol(QPainter& p, const QRectF& area, const std::vector<std::vector<bool>>& dark, QColor ink) {
    int n = static_cast<int>(dark.size());
    double m = area.width() / n;
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if (dark[r][c]) p.drawRect(QRectF(area.left() + c * m, area.top() + r * m, m, m));
}

// Three box blurs: close enough to a Gaussian for a soft-focus symbol.
void Blur(QImage& image, int radius) {
    // ARGB32 holds each pixel as one QRgb with plain, unpremultiplied channels, which the casts on
    // the scan lines below rely on.
    image = image.convertToFormat(QImage::Format_ARGB32);
    int w = image.width(), h = image.height();
    // Results collect here and are copied back only after a whole sweep, so each window reads
    // pixels the current sweep has not touched yet.
    std::vector<uint32_t> tmp(static_cast<size_t>(w) * h);
    // Each pass sweeps down the columns first, then along the rows. Together the two sweeps equal
    // a square box, at 5 + 5 reads per pixel instead of 25 for radius 2.
    for (int pass = 0; pass < 3; ++pass)
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    int sum[4] = {0, 0, 0, 0}, count = 0;
                    for (int k = -radius; k <= radius; ++k) {
                        // Clamping repeats the border pixel outside the image. With radius 2 at x
                        // = 0 the columns read are 0, 0, 0, 1, 2, so count is 2 * radius + 1
                        // everywhere and the edges do not darken.
                        int sx = horizontal ? std::clamp(x + k, 0, w - 1) : x;
                        int sy = horizontal ? y : std::clamp(y + k, 0, h - 1);
                        QRgb v = reinterpret_cast<const QRgb*>(image.constScanLine(sy))[sx];
                        sum[0] += qRed(v), sum[1] += qGreen(v), sum[2] += qBlue(v), sum[3] += qAlpha(v);
                        ++count;
                    }
                    tmp[static_cast<size_t>(y) * w + x] =
                        qRgba(sum[0] / count, sum[1] / count, sum[2] / count, sum[3] / count);
                }
            for (int y = 0; y < h; ++y)
                std::copy_n(&tmp[static_cast<size_t>(y) * w], w, reinterpret_cast<QRgb*>(image.scanLine(y)));
        }
}

// A gem-style paper clip standing upright in a box of width w, height h:
// the long outer loop at the bottom, the turn at the top, the inner loop.
QPainterPath PaperClipPath(double w, double h) {
    // All measures follow from w and h. For w = 26 the gap is 6.24, the top turn is 19.76 wide,
    // and the inner bend has radius 6.76 and spans x = 6.24 to 19.76, so it starts right below the
    // end of the top turn.
    double g = w * 0.24;  // gap between the outer and the inner wire
    QPainterPath path;
    path.moveTo(w, h * 0.22);
    path.lineTo(w, h - w / 2);
    // Qt counts angles counter-clockwise from three o'clock, so -180 runs clockwise on the screen:
    // here from the right side through the bottom to the left. Each arc must begin where the line
    // before it ended, or arcTo adds a connecting line.
    path.arcTo(QRectF(0, h - w, w, w), 0, -180);
    double top = (w - g) / 2;
    path.lineTo(0, top);
    path.arcTo(QRectF(0, 0, w - g, w - g), 180, -180);
    double inner = w / 2 - g;
    path.lineTo(w - g, h - g - inner);
    path.arcTo(QRectF(g, h - g - 2 * inner, 2 * inner, 2 * inner), 0, -180);
    path.lineTo(g, h * 0.34);
    return path;
}

// The clip with a dark rim, a blue body and a light highlight on the wire.
void DrawPaperClip(QPainter& p, QPointF at, double angle, double w, double h, double wire) {
    p.save();
    p.translate(at);
    p.rotate(angle);
    QPainterPath path = PaperClipPath(w, h);
    // Qt would fill even an open path if a brush were set, so the brush is cleared to leave just
    // the wire.
    p.setBrush(Qt::NoBrush);
    auto stroke = [&](QColor c, double width, QPointF shift) {
        QPen pen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.drawPath(path.translated(shift));
    };
    stroke(QColor(0, 0, 0, 60), wire * 1.2, QPointF(wire * 0.5, wire * 0.6));  // shadow
    // The strokes narrow from one to the next, and what a later one leaves uncovered is the rim:
    // (1.25 - 0.85) / 2 = 0.2 of the wire on each side, about 0.84 pixels for a wire of 4.2. The
    // shifts are applied before the painter's rotation, so shadow and highlight turn with the
    // clip.
    stroke(QColor(18, 60, 150), wire * 1.25, QPointF());
    stroke(QColor(40, 110, 220), wire * 0.85, QPointF());
    stroke(QColor(150, 200, 255), wire * 0.3, QPointF(-wire * 0.15, -wire * 0.15));
    p.restore();
}

// ---------------------------------------------------------------- placeholder

QImage DrawPlaceholder() {
    const int size = 220;
    QImage symbol(size, size, QImage::Format_ARGB32);
    symbol.fill(Qt::white);
    {
        // The inner block ends this painter before Blur replaces the image; an image must not be
        // reassigned while a painter is active on it.
        QPainter p(&symbol);
        // 150 pixels over 25 modules give 6 pixels each, so the module edges fall on whole pixels
        // before the blur.
        DrawSymbol(p, QRectF(35, 40, 150, 150), LargerSymbol(), QColor(30, 30, 40));
    }
    Blur(symbol, 2);

    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(0, 0, symbol);

    // The translucent sheet, slightly turned, with a soft shadow and a sheen.
    p.save();
    // The origin moves to the middle of the sheet, whose rectangle is centred on it, so the
    // rotation turns the sheet in place.
    p.translate(110, 116);
    p.rotate(-4);
    QRectF sheet(-88, -92, 176, 184);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 90, 140, 40));
    p.drawRoundedRect(sheet.translated(4, 5), 6, 6);
    QLinearGradient sheen(sheet.topLeft(), sheet.bottomRight());
    sheen.setColorAt(0.0, QColor(235, 245, 255, 215));
    sheen.setColorAt(0.45, QColor(200, 226, 252, 175));
    sheen.setColorAt(1.0, QColor(170, 205, 245, 190));
    p.setBrush(sheen);
    p.setPen(QPen(QColor(120, 165, 220), 1.5));
    p.drawRoundedRect(sheet, 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    QPainterPath glare;
    glare.moveTo(sheet.left() + 6, sheet.top() + 6);
    glare.lineTo(sheet.left() + 70, sheet.top() + 6);
    glare.lineTo(sheet.left() + 6, sheet.top() + 90);
    glare.closeSubpath();
    p.drawPath(glare);
    p.restore();

    DrawPaperClip(p, QPointF(150, 4), 8, 26, 70, 4.2);
    // Painting ends explicitly because the painter's destructor would run only after the return
    // value is formed.
    p.end();
    return image;
}

// ---------------------------------------------------------------- about picture

void DrawPerson(QPainter& p) {
    // Shapes are painted back to front and later ones cover earlier ones, so moving a block
    // changes what hides what.
    const QColor outline(60, 50, 60);
    p.setPen(QPen(outline, 1.4));

    // Desk.
    p.setBrush(QColor(196, 146, 96));
    p.drawRoundedRect(QRectF(18, 136, 184, 9), 2, 2);
    p.setBrush(QColor(160, 112, 70));
    p.drawRect(QRectF(26, 145, 8, 22));
    p.drawRect(QRectF(186, 145, 8, 22));

    // Monitor on its stand, a small symbol on the screen.
    p.setBrush(QColor(150, 155, 165));
    p.drawRect(QRectF(133, 122, 14, 14));
    p.drawRoundedRect(QRectF(122, 132, 36, 5), 2, 2);
    p.setBrush(QColor(210, 214, 222));
    p.drawRoundedRect(QRectF(100, 72, 80, 54), 4, 4);
    p.setBrush(QColor(120, 190, 245));
    p.drawRect(QRectF(106, 78, 68, 42));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The white square is 2 pixels larger than the symbol on each side and provides the light
    // modules, which DrawSymbol does not paint.
    p.drawRect(QRectF(125, 83, 30, 30));
    DrawSymbol(p, QRectF(127, 85, 26, 26), SmallSymbol(), QColor(30, 40, 70));
    // DrawSymbol has left the painter without a pen; the outline has to be set again for the
    // shapes that follow.
    p.setPen(QPen(outline, 1.4));

    // Keyboard.
    p.setBrush(QColor(235, 235, 240));
    p.drawRoundedRect(QRectF(88, 131, 38, 6), 2, 2);

    // Chair.
    p.setBrush(QColor(90, 120, 180));
    p.drawRoundedRect(QRectF(30, 98, 12, 50), 4, 4);
    p.drawRoundedRect(QRectF(34, 140, 40, 8), 3, 3);
    p.setBrush(QColor(80, 80, 90));
    p.drawRect(QRectF(50, 148, 5, 16));
    p.drawRoundedRect(QRectF(38, 163, 30, 4), 2, 2);

    // Legs under the desk.
    p.setBrush(QColor(70, 80, 120));
    QPainterPath legs;
    legs.moveTo(46, 140);
    legs.lineTo(84, 138);
    legs.lineTo(88, 166);
    legs.lineTo(80, 166);
    legs.lineTo(76, 147);
    legs.lineTo(48, 149);
    legs.closeSubpath();
    p.drawPath(legs);
    p.setBrush(QColor(60, 45, 40));
    p.drawRoundedRect(QRectF(78, 164, 16, 5), 2, 2);

    // Body, leaning a little towards the screen.
    p.setBrush(QColor(245, 140, 170));
    QPainterPath body;
    body.moveTo(46, 142);
    body.cubicTo(42, 120, 48, 100, 62, 94);
    body.lineTo(72, 96);
    body.cubicTo(80, 110, 78, 128, 76, 142);
    body.closeSubpath();
    p.drawPath(body);

    // Arm reaching to the keyboard.
    QPainterPath arm;
    arm.moveTo(64, 102);
    arm.cubicTo(70, 118, 80, 128, 96, 130);
    p.setBrush(Qt::NoBrush);
    // The arm is one curve stroked twice, 9 wide in the outline colour and then 6.5 wide in the
    // sleeve colour, which leaves a rim of 1.25 on each side.
    p.setPen(QPen(outline, 9, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(arm);
    p.setPen(QPen(QColor(245, 140, 170), 6.5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(arm);
    p.setPen(QPen(outline, 1.4));
    // This skin colour and the pen above also serve for the head, which is drawn before the brush
    // changes for the hair.
    p.setBrush(QColor(252, 222, 196));
    p.drawEllipse(QPointF(97, 130), 3.5, 3);

    // Head with hair.
    p.drawEllipse(QPointF(68, 80), 13, 14);
    p.setBrush(QColor(70, 50, 40));
    QPainterPath hair;
    hair.moveTo(55, 82);
    hair.cubicTo(50, 62, 76, 58, 82, 72);
    hair.cubicTo(76, 70, 70, 72, 66, 68);
    hair.cubicTo(64, 74, 60, 78, 55, 82);
    hair.closeSubpath();
    p.drawPath(hair);
    p.setPen(Qt::NoPen);
    p.setBrush(outline);
    p.drawEllipse(QPointF(76, 80), 1.4, 1.8);
    p.setBrush(QColor(250, 170, 170, 160));
    p.drawEllipse(QPointF(72, 86), 3, 2);
}

QImage DrawAbout() {
    const int size = 220;
    QImage image(size, size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Light-blue checks.
    const int cell = 11;
    // The image is never filled beforehand, so the checks must reach every pixel: 220 / 11 is
    // exactly 20 cells a side. x and y are multiples of the cell, so (x + y) / cell is column plus
    // row; at x = 22, y = 11 it is 3, odd, and gets the darker blue.
    for (int y = 0; y < size; y += cell)
        for (int x = 0; x < size; x += cell)
            p.fillRect(x, y, cell, cell, ((x + y) / cell) % 2 ? QColor(214, 234, 252) : QColor(236, 246, 255));

    // The notice, pink on a white card.
    p.setPen(QPen(QColor(240, 160, 196), 1.2));
    p.setBrush(QColor(255, 255, 255, 225));
    p.drawRoundedRect(QRectF(6, 5, 208, 62), 6, 6);
    // Qt substitutes another face when this one is not installed, so the picture depends on the
    // fonts of the machine that runs the tool.
    QFont font("IPAPGothic");
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::PreferAntialias);
    p.setFont(font);
    p.setPen(QColor(226, 60, 132));
    const char16_t* lines[] = {
        u"本ソフトは二次元バーコード",
        u"(QRコード)を作成するソフトです。",
        u"誤解のないようにご使用ください。",
        u"「QR Code」は登録商標です。",
    };
    // Baselines fall at 19, 33, 47 and 61, inside the card, which ends at 67. A fifth line at 75
    // would leave it. Each line is measured and centred on x = 110, the middle of the card.
    int y = 19;
    for (const char16_t* line : lines) {
        QString text = QString::fromUtf16(line);
        p.drawText(QPointF(110 - QFontMetrics(font).horizontalAdvance(text) / 2.0, y), text);
        y += 14;
    }

    DrawPerson(p);

    // The title along the bottom, above the close button.
    QFont title;
    title.setFamilies({"DejaVu Sans", "IPAPGothic"});
    title.setPixelSize(22);
    title.setBold(true);
    p.setFont(title);
    QString name = QString::fromUtf16(u"Квадрикс");
    double x = 110 - QFontMetrics(title).horizontalAdvance(name) / 2.0;
    // The white copy goes first, 1.5 pixels right and down, so the blue title covers most of it
    // and keeps a light edge.
    p.setPen(QColor(255, 255, 255));
    p.drawText(QPointF(x + 1.5, 193.5), name);
    p.setPen(QColor(30, 80, 170));
    p.drawText(QPointF(x, 192), name);
    p.end();
    return image;
}

// ---------------------------------------------------------------- icon

QImage DrawIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage has undefined contents, and the uncovered area must have alpha 0 because
    // IconImage builds the mask from it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is laid out on a 128 x 128 grid and scaled to the requested size; at 16
    // pixels one unit is an eighth of a pixel.
    p.scale(size / 128.0, size / 128.0);

    // The sheet; small sizes drop the tilt so its edges stay crisp.
    bool small = size <= 32;
    p.save();
    p.translate(66, 68);
    if (!small) p.rotate(-5);
    QRectF sheet(-50, -54, 100, 110);
    // The small pen is 128 / size units wide, which is exactly one pixel after scaling: at size
    // 16, 8 units times 0.125. The fixed 2.5 units of the larger sizes scale with the icon.
    p.setPen(small ? QPen(QColor(90, 130, 190), 128.0 / size) : QPen(QColor(110, 150, 205), 2.5));
    QLinearGradient paper(sheet.topLeft(), sheet.bottomRight());
    paper.setColorAt(0, QColor(255, 255, 255));
    paper.setColorAt(1, QColor(222, 236, 252));
    p.setBrush(paper);
    p.drawRoundedRect(sheet, 6, 6);
    // At 16 and 24 pixels a real symbol is mush: three solid finder squares
    // and a few modules say "QR" better.
    double side = small ? 72 : 76;
    // At size 16 the 72 units become 9 pixels, one for each module of the 9 x 9 grid below. The 21
    // modules of a real symbol would get less than half a pixel each. The shift by 6 moves the
    // symbol down, away from the clip.
    QRectF area(-side / 2, -side / 2 + 6, side, side);
    std::vector<std::vector<bool>> dark;
    if (size <= 24) {
        // Blocks of 4 x 4 at rows and columns 0 and 5 leave row 4 and column 4 light between them.
        // The loose modules all lie in the free corner, rows and columns 5 to 8.
        dark.assign(9, std::vector<bool>(9, false));
        for (auto [r0, c0] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{5, 0}})
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) dark[r0 + r][c0 + c] = true;
        dark[5][6] = dark[6][8] = dark[7][5] = dark[8][7] = dark[6][6] = true;
    } else {
        dark = size <= 48 ? SmallSymbol() : LargerSymbol();
    }
    DrawSymbol(p, area, dark, QColor(20, 24, 40));
    p.restore();

    // The clip is drawn after the restore, so it has its own angle and ignores the sheet's tilt.
    // Small icons get a thicker wire, since 4.5 units would be little more than half a pixel at
    // size 16.
    DrawPaperClip(p, QPointF(84, 2), 10, 22, 56, small ? 6.5 : 4.5);
    p.end();
    return image;
}

// ---------------------------------------------------------------- writers

struct Palette {
    std::vector<QRgb> colours;  // at most 256
    // Returns an index, found by a weighted squared distance that ignores alpha: a difference of
    // 10 costs 400 in green, 300 in red and 200 in blue. Of equally near colours the first wins,
    // and an empty palette gives 0.
    int Nearest(QRgb v) const {
        int best = 0;
        long bestDist = -1;
        for (size_t i = 0; i < colours.size(); ++i) {
            long dr = qRed(v) - qRed(colours[i]), dg = qGreen(v) - qGreen(colours[i]), db = qBlue(v) - qBlue(colours[i]);
            long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            if (bestDist < 0 || d < bestDist) bestDist = d, best = static_cast<int>(i);
        }
        return best;
    }
};

// Median cut: split the box with the widest channel range at its median
// until there are 256 boxes; each box's mean is one palette colour.
Palette MakePalette(std::vector<QRgb> pixels) {
    // std::unique drops only neighbouring repeats, so equal colours must be brought together
    // first. Alpha takes part in the comparison; the callers set it to 0xFF so that one colour is
    // not counted twice.
    std::sort(pixels.begin(), pixels.end());
    std::vector<QRgb> unique(pixels.begin(), std::unique(pixels.begin(), pixels.end()));
    Palette palette;
    // With few enough colours each gets its own entry, and Nearest finds it at distance 0, so
    // nothing is lost.
    if (unique.size() <= 256) {
        palette.colours = unique;
        return palette;
    }
    struct Box {
        std::vector<QRgb> px;
        int channel = 0;
        int range = 0;
    };
    auto measure = [](Box& b) {
        int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
        for (QRgb v : b.px) {
            int c[3] = {qRed(v), qGreen(v), qBlue(v)};
            for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
        }
        // Starting at -1 makes channel 0 win even when all ranges are 0. A range of 0 means the
        // box holds a single colour and cannot be split.
        b.range = -1;
        for (int k = 0; k < 3; ++k)
            if (hi[k] - lo[k] > b.range) b.range = hi[k] - lo[k], b.channel = k;
    };
    std::vector<Box> boxes(1);
    boxes[0].px = std::move(pixels);
    measure(boxes[0]);
    while (boxes.size() < 256) {
        size_t pick = boxes.size();
        double score = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            // The choice weighs the range against the square root of the number of entries. A
            // range of 100 with 4 entries scores 200 and loses to a range of 50 with 100 entries,
            // which scores 500.
            double s = static_cast<double>(boxes[i].range) * std::sqrt(static_cast<double>(boxes[i].px.size()));
            if (boxes[i].range > 0 && s > score) score = s, pick = i;
        }
        if (pick == boxes.size()) break;
        Box& b = boxes[pick];
        int ch = b.channel;
        auto key = [ch](QRgb v) { return ch == 0 ? qRed(v) : ch == 1 ? qGreen(v) : qBlue(v); };
        std::sort(b.px.begin(), b.px.end(), [&](QRgb a, QRgb c) { return key(a) < key(c); });
        // The cut moves down to the start of a run of equal keys, so equal values stay in one box.
        // For keys 1, 2, 2, 2 it goes from 2 to 1.
        size_t mid = b.px.size() / 2;
        while (mid > 0 && key(b.px[mid - 1]) == key(b.px[mid])) --mid;
        // The run reached the front, which would leave an empty half, so the cut moves up past the
        // run instead: keys 2, 2, 2, 5 are cut at 3. The range is above 0, so a different key
        // exists and both halves are non-empty, which the division by n below needs.
        if (mid == 0) {
            mid = b.px.size() / 2;
            while (mid < b.px.size() && key(b.px[mid - 1]) == key(b.px[mid])) ++mid;
        }
        Box other;
        other.px.assign(b.px.begin() + mid, b.px.end());
        b.px.resize(mid);
        measure(b);
        measure(other);
        // The push comes last because it may move the array and leave the reference b dangling.
        boxes.push_back(std::move(other));
    }
    for (const Box& b : boxes) {
        long sum[3] = {0, 0, 0};
        for (QRgb v : b.px) sum[0] += qRed(v), sum[1] += qGreen(v), sum[2] += qBlue(v);
        long n = static_cast<long>(b.px.size());
        // Adding n / 2 rounds the mean to the nearest value: a sum of 5 over 2 pixels gives 3, not
        // 2.
        palette.colours.push_back(qRgb(static_cast<int>((sum[0] + n / 2) / n), static_cast<int>((sum[1] + n / 2) / n),
                                       static_cast<int>((sum[2] + n / 2) / n)));
    }
    return palette;
}

// Collects bytes with the low byte first whatever the host's byte order: U16(0x1234) appends 34,
// then 12 (hex).
class Out {
public:
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) { U8(v & 0xFF), U8(v >> 8); }
    void U32(uint32_t v) { U16(v & 0xFFFF), U16(v >> 16); }
    // Pads relative to where the row began, not to the start of the buffer. In a BMP the rows
    // start at offset 54 or 1078, neither a multiple of 4, so counting from the start would
    // misplace every row.
    void Pad4(size_t from) {
        while ((bytes.size() - from) % 4) U8(0);
    }
    std::vector<uint8_t> bytes;
};

// BITMAPINFOHEADER; height is doubled for icon images.
void InfoHeader(Out& o, int w, int h, int bits, uint32_t imageBytes, uint32_t colours) {
    o.U32(40);
    o.U32(static_cast<uint32_t>(w));
    // A positive height means the rows are stored bottom up, which is why the writers below run y
    // from the last row to 0.
    o.U32(static_cast<uint32_t>(h));
    o.U16(1);
    o.U16(static_cast<uint16_t>(bits));
    o.U32(0);  // BI_RGB
    o.U32(imageBytes);
    o.U32(3780);  // 96 dpi
    o.U32(3780);
    o.U32(colours);
    o.U32(0);
}

// Writes 256 entries of 4 bytes however few colours there are, the rest black. The 1024 bytes in
// Bmp8's offset and the colour count of 256 in the headers depend on it.
void PaletteEntries(Out& o, const Palette& pal) {
    for (int i = 0; i < 256; ++i) {
        QRgb c = i < static_cast<int>(pal.colours.size()) ? pal.colours[i] : qRgb(0, 0, 0);
        o.U8(static_cast<uint8_t>(qBlue(c))), o.U8(static_cast<uint8_t>(qGreen(c))), o.U8(static_cast<uint8_t>(qRed(c))), o.U8(0);
    }
}

void FileHeader(Out& o, uint32_t size, uint32_t offBits) {
    o.U8('B'), o.U8('M');
    o.U32(size);
    o.U32(0);
    o.U32(offBits);
}

// Writes the whole file or reports failure.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands before the && so that the file is closed even after a short write. Its result
    // counts too, because buffered data may fail to reach the disk only then.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

std::vector<uint8_t> Bmp8(const QImage& source) {
    QImage img = source.convertToFormat(QImage::Format_RGB32);
    int w = img.width(), h = img.height();
    std::vector<QRgb> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px.push_back(img.pixel(x, y) | 0xFF000000u);
    Palette pal = MakePalette(px);
    uint32_t stride = (static_cast<uint32_t>(w) + 3) & ~3u;
    Out o;
    // 14 bytes of file header, 40 of info header and 1024 of palette put the pixels at 1078. For
    // 220 x 220 the stride is 220 and the file takes 1078 + 48400 = 49478 bytes.
    uint32_t off = 14 + 40 + 1024;
    FileHeader(o, off + stride * h, off);
    InfoHeader(o, w, h, 8, stride * h, 256);
    PaletteEntries(o, pal);
    for (int y = h - 1; y >= 0; --y) {
        size_t row = o.bytes.size();
        for (int x = 0; x < w; ++x) o.U8(static_cast<uint8_t>(pal.Nearest(img.pixel(x, y))));
        o.Pad4(row);
    }
    return o.bytes;
}

std::vector<uint8_t> Bmp16(const QImage& source) {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    QImage img = source.convertToFormat(QImage::Format_RGB32);
    int w = img.width(), h = img.height();
    uint32_t stride = (static_cast<uint32_t>(w) * 2 + 3) & ~3u;
    Out o;
    uint32_t off = 14 + 40;
    FileHeader(o, off + stride * h, off);
    InfoHeader(o, w, h, 16, stride * h, 0);
    for (int y = h - 1; y >= 0; --y) {
        size_t row = o.bytes.size();
        for (int x = 0; x < w; ++x) {
            QRgb v = img.pixel(x, y);
            int t = bayer[y % 4][x % 4] / 2;  // 0..7: spreads the lost low bits
            // Ordered dithering: 100 / 8 is 12.5, so offsets 0 to 3 give 12 and 4 to 7 give 13,
            // and an area averages to the true shade. The cap is needed near white, where (255 +
            // 7) >> 3 would be 32 and spill into the next channel.
            auto five = [t](int c) { return std::min(31, (c + t) >> 3); };
            o.U16(static_cast<uint16_t>(five(qRed(v)) << 10 | five(qGreen(v)) << 5 | five(qBlue(v))));
        }
        o.Pad4(row);
    }
    return o.bytes;
}

// One icon image: 8-bpp colour bits and the AND mask (1 = transparent).
std::vector<uint8_t> IconImage(const QImage& source) {
    // The width serves for both directions, so the image must be square.
    int s = source.width();
    // Only pixels that stay visible feed the palette. The limit of alpha 128 must be the same
    // here, in the colour bits and in the mask, or a visible pixel could be matched against a
    // palette that never saw it.
    std::vector<QRgb> px;
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x)
            if (qAlpha(source.pixel(x, y)) >= 128) px.push_back(source.pixel(x, y) | 0xFF000000u);
    Palette pal = MakePalette(px);
    uint32_t colourStride = (static_cast<uint32_t>(s) + 3) & ~3u;
    // The mask has one bit per pixel, with rows rounded up to 32 bits: 48 pixels need 6 bytes and
    // take 8.
    uint32_t maskStride = ((static_cast<uint32_t>(s) + 31) / 32) * 4;
    Out o;
    // The doubled height covers the colour rows and the mask rows after them. At size 16 that is
    // (16 + 4) * 16 = 320 bytes of bits.
    InfoHeader(o, s, 2 * s, 8, (colourStride + maskStride) * s, 256);
    PaletteEntries(o, pal);
    for (int y = s - 1; y >= 0; --y) {
        size_t row = o.bytes.size();
        for (int x = 0; x < s; ++x) {
            QRgb v = source.pixel(x, y);
            o.U8(qAlpha(v) >= 128 ? static_cast<uint8_t>(pal.Nearest(v)) : 0);
        }
        o.Pad4(row);
    }
    for (int y = s - 1; y >= 0; --y) {
        size_t row = o.bytes.size();
        for (int x = 0; x < s; x += 8) {
            uint8_t bits = 0;
            // The leftmost pixel is the highest bit. The bound on x + k stops at the row's end
            // when the size is not a multiple of 8.
            for (int k = 0; k < 8 && x + k < s; ++k)
                if (qAlpha(source.pixel(x + k, y)) < 128) bits |= static_cast<uint8_t>(0x80 >> k);
            o.U8(bits);
        }
        o.Pad4(row);
    }
    return o.bytes;
}

std::vector<uint8_t> Ico(const std::vector<QImage>& images) {
    // The images are built first because the directory, which precedes them in the file, states
    // their sizes and offsets.
    std::vector<std::vector<uint8_t>> parts;
    for (const QImage& img : images) parts.push_back(IconImage(img));
    Out o;
    o.U16(0), o.U16(1), o.U16(static_cast<uint16_t>(images.size()));
    // Offsets count from the start of the file. With six images the directory ends at 6 + 96 =
    // 102, where the first image begins; each entry then advances by its image's length, so the
    // data must be appended in the same order.
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        int s = images[i].width();
        // The size field is one byte, so 256 is written as 0.
        o.U8(static_cast<uint8_t>(s >= 256 ? 0 : s)), o.U8(static_cast<uint8_t>(s >= 256 ? 0 : s));
        o.U8(0), o.U8(0);  // 256 colours count as 0; reserved
        o.U16(1), o.U16(8);
        o.U32(static_cast<uint32_t>(parts[i].size()));
        o.U32(offset);
        offset += static_cast<uint32_t>(parts[i].size());
    }
    for (const auto& part : parts) o.bytes.insert(o.bytes.end(), part.begin(), part.end());
    return o.bytes;
}

bool WriteArtwork(const std::string& dir, const char* iconDir) {
    std::vector<QImage> icons;
    for (int size : {16, 24, 32, 48, 64, 128}) icons.push_back(DrawIcon(size));

    bool ok = WriteFile(dir + "/placeholder.bmp", Bmp8(DrawPlaceholder()));
    // Each write stands left of the &&, so one failed file does not stop the others from being
    // written but still makes the result false.
    ok = WriteFile(dir + "/about.bmp", Bmp16(DrawAbout())) && ok;
    ok = WriteFile(dir + "/program.ico", Ico(icons)) && ok;
    if (iconDir) {
        for (const QImage& icon : icons) {
            std::string path = std::string(iconDir) + "/kvadriks-" + std::to_string(icon.width()) + ".png";
            ok = icon.save(QString::fromStdString(path), "PNG") && ok;
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <output folder> [<icon folder>]\n", argv[0]);
        return 2;
    }
    // The platform is chosen when the application object is built, so the default must be set
    // before it. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must exist before the drawing starts, since Qt's fonts need a running QGuiApplication.
    QGuiApplication app(argc, argv);
    try {
        return WriteArtwork(argv[1], argc == 3 ? argv[2] : nullptr) ? 0 : 1;
    } catch (const std::exception&) {
        std::fprintf(stderr, "the encoder could not make the symbols\n");
        return 1;
    }
}
