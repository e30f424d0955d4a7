/*
 * Builds every application font from one family fallback list, with the pixel size rounded from
 * points.
 */
#include "UiFont.h"

#include <QApplication>

QStringList UiFont::families()
{
    return {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("Noto Sans SC"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")};
}

QFont UiFont::system(double points)
{
    QFont font;
    font.setFamilies(families());
    // Rounds to the nearest pixel, at least 1: 14.5 points become 15, 0.2 become 1.
    font.setPixelSize(std::max(1, int(points + 0.5)));
    return font;
}

QFont UiFont::boldSystem(double points)
{
    QFont font = system(points);
    font.setBold(true);
    return font;
}

void UiFont::installApplicationFont()
{
    QApplication::setFont(system(14));
}
