// The faces the simulated phone draws with. The device's face is
// proportional in every script; the IPA Gothic faces hold the Japanese
// glyphs but draw Cyrillic full-width, so a proportional Latin and Cyrillic
// face comes first and the Japanese faces cover the rest.
#include <QFont>
#include <QStringList>

#include <algorithm>

#include "app/platform/internal.h"

namespace platform {

namespace {

QFont Proportional(const QString& first, int pixels) {
    QStringList families{first};
    for (const char* behind : {"DejaVu Sans", "IPAPGothic", "IPAGothic"})
        if (!families.contains(QString::fromLatin1(behind))) families << QString::fromLatin1(behind);
    QFont font(first);
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(pixels, 1));
    return font;
}

}  // namespace

QFont ShellFont(int pixels) { return Proportional(QStringLiteral("DejaVu Sans"), pixels * ScreenMetrics().scale); }

QFont DialogFont(const std::u16string& face, int pointSize) {
    // "MS UI Gothic" and a template without a face take the shell's face;
    // any other face named is asked for by name first.
    QString family = face == u"MS UI Gothic" || face.empty() ? QStringLiteral("DejaVu Sans") : ToQString(face.c_str());
    return Proportional(family, (std::max(pointSize, 1) * ScreenMetrics().dpi + 36) / 72);
}

}  // namespace platform
