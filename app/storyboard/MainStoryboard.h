#pragma once

#include "Storyboard.h"

#include <QStringList>

// The application's storyboard "MainStoryboard": every scene and segue identifier the screens use,
// spelled exactly as the screens know them (misspellings included).
//
// install() registers a SceneShell for each scene that has no screen yet and every segue; the
// initial scene is the home screen "ViewController" on a navigation stack. Screen libraries
// register their classes with Storyboard::named(MainStoryboard::kName).registerScene<T>(id),
// before or after install().
class MainStoryboard {
public:
    static inline const QString kName = QStringLiteral("MainStoryboard");

    static Storyboard& storyboard() { return Storyboard::named(kName); }
    static void install();

    // Scenes created by identifier, then the further destinations of segues.
    static QStringList sceneIdentifiers();
    static QStringList segueIdentifiers();
    // The segue of the log-out confirmation (a LogoutClickedSegue, user information -> log-in).
    static inline const QString kLogoutSegue = QStringLiteral("LogoutClickedSegue");
};
