#pragma once

#include <QString>

// The application's identity: what a bundle's Info.plist would hold.
class AppBundle {
public:
    static QString identifier();   // "com.vantelor.vantelor"
    static QString version();      // build version, e.g. "1.0.0"
    static QString shortVersion(); // marketing version
    static QString displayName();  // "vantelor"
};
