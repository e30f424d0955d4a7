#pragma once

#include "StoryboardSegue.h"
#include "ViewController.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

// A registry of the screens of the application: scene identifier -> factory, segue identifier ->
// (source classes, destination scene, kind). Screens register themselves (registerScene) once at
// start-up; code instantiates them by identifier. Identifiers are exact texts. An unknown scene or
// segue identifier is logged as an error and yields nothing: no crash.
//
// Main thread only.
class Storyboard {
public:
    using SceneFactory = std::function<ViewControllerPtr()>;
    using SegueFactory = std::function<std::unique_ptr<StoryboardSegue>(
        const QString& identifier, ViewController* source, ViewControllerPtr destination)>;

    explicit Storyboard(QString name);

    // The storyboard of that name, created empty on first use.
    static Storyboard& named(const QString& name);
    // The same, as a pointer (the storyboardWithName:bundle: form).
    static Storyboard* storyboardWithName(const QString& name) { return &named(name); }

    QString name() const { return name_; }

    // Registers (or replaces) a scene. The factory makes a new screen each time.
    void registerScene(const QString& identifier, SceneFactory factory);
    template <class T>
    void registerScene(const QString& identifier)
    {
        registerScene(identifier, [] { return makeViewController<T>(); });
    }
    void removeScene(const QString& identifier) { scenes_.erase(identifier); }
    // Registers a segue from screens of any of the source classes to the destination scene.
    // A custom segue passes the factory of its segue class.
    void registerSegue(const QString& identifier, const QStringList& sourceClasses,
                       const QString& destinationIdentifier, SegueKind kind, SegueFactory factory = {});
    // The scene that instantiateInitialViewController() makes, inside a navigation controller
    // when asked.
    void setInitialScene(const QString& identifier, bool inNavigationController);

    ViewControllerPtr instantiateViewControllerWithIdentifier(const QString& identifier);
    template <class T>
    std::shared_ptr<T> instantiate(const QString& identifier)
    {
        return std::dynamic_pointer_cast<T>(instantiateViewControllerWithIdentifier(identifier));
    }
    ViewControllerPtr instantiateInitialViewController();

    // The segue run that performSegueWithIdentifier() prepares and performs; nullptr (logged)
    // for an unknown identifier or a source of another class.
    std::unique_ptr<StoryboardSegue> segueWithIdentifier(const QString& identifier, ViewController* source);

    bool hasScene(const QString& identifier) const { return scenes_.count(identifier) > 0; }
    bool hasSegue(const QString& identifier) const { return segues_.count(identifier) > 0; }
    QStringList sceneIdentifiers() const;
    QStringList segueIdentifiers() const;
    QString destinationOfSegue(const QString& identifier) const;

private:
    struct SegueEntry {
        QStringList sources;
        QString destination;
        SegueKind kind;
        SegueFactory factory;
    };

    QString name_;
    std::map<QString, SceneFactory> scenes_;
    std::map<QString, SegueEntry> segues_;
    QString initialScene_;
    bool initialInNavigation_ = true;
};
