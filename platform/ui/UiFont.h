#pragma once

#include <QFont>

// The fonts of the screens: sizes are in points of the 320x568 canvas (pixels before scaling).
// Every font prefers a CJK family so that Chinese text renders with real glyphs.
class UiFont {
public:
    static QFont system(double points);
    static QFont boldSystem(double points);
    // The families tried in order (the first installed one wins; Qt falls back per glyph).
    static QStringList families();
    // Sets the application font; call once after the QApplication exists.
    static void installApplicationFont();
};
