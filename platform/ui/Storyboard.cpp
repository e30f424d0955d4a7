/*
 * Implements the storyboard registry. named() hands out one process-wide Storyboard per name, and
 * screens and segues are registered into its maps. instantiateViewControllerWithIdentifier() runs
 * a scene factory and stamps this storyboard on the new screen. instantiateInitialViewController()
 * builds on it and may wrap the screen in a NavigationController. segueWithIdentifier() checks the
 * source's class, makes the destination through the same path and builds the segue object; every
 * failure is logged with qCritical and returns an empty pointer.
 */
#include "Storyboard.h"

#include "NavigationController.h"

#include <QDebug>

Storyboard::Storyboard(QString name)
    : name_(std::move(name))
{
}

Storyboard& Storyboard::named(const QString& name)
{
    // A function-local static, so storyboards live until program exit and the Storyboard* given to
    // screens through setStoryboard() stays valid; map nodes never move, so the returned reference
    // stays good.
    static std::map<QString, std::unique_ptr<Storyboard>> boards;
    // operator[] inserts an empty entry for a new name, which the next check fills.
    auto& board = boards[name];
    if (!board)
        board = std::make_unique<Storyboard>(name);
    return *board;
}

void Storyboard::registerScene(const QString& identifier, SceneFactory factory)
{
    // The same identifier replaces the earlier factory; std::map keeps identifiers sorted, which
    // is the order sceneIdentifiers() returns them in.
    scenes_[identifier] = std::move(factory);
}

void Storyboard::registerSegue(const QString& identifier, const QStringList& sourceClasses,
                               const QString& destinationIdentifier, SegueKind kind, SegueFactory factory)
{
    // Replaces any earlier segue of that identifier; the destination is stored as a scene
    // identifier and resolved only when segueWithIdentifier() runs, so the scene may be registered
    // later.
    segues_[identifier] = {sourceClasses, destinationIdentifier, kind, std::move(factory)};
}

void Storyboard::setInitialScene(const QString& identifier, bool inNavigationController)
{
    initialScene_ = identifier;
    initialInNavigation_ = inNavigationController;
}

ViewControllerPtr Storyboard::instantiateViewControllerWithIdentifier(const QString& identifier)
{
    auto it = scenes_.find(identifier);
    // A registered but empty std::function counts as missing, so it is never called.
    if (it == scenes_.end() || !it->second) {
        qCritical().noquote() << "Storyboard" << name_ << ": no scene with identifier" << identifier;
        return {};
    }
    ViewControllerPtr screen = it->second();
    // A factory may return null; only a real screen is stamped, and that stamp is how
    // performSegueWithIdentifier() later finds this storyboard.
    if (screen)
        screen->setStoryboard(this);
    return screen;
}

ViewControllerPtr Storyboard::instantiateInitialViewController()
{
    if (initialScene_.isEmpty()) {
        qCritical().noquote() << "Storyboard" << name_ << ": no initial scene";
        return {};
    }
    ViewControllerPtr screen = instantiateViewControllerWithIdentifier(initialScene_);
    // A null screen, or one not wanted in navigation, goes back as is; the wrapper also gets the
    // storyboard, so segues from screens that search up through it find this one.
    if (!screen || !initialInNavigation_)
        return screen;
    auto navigation = makeViewController<NavigationController>(screen);
    navigation->setStoryboard(this);
    return navigation;
}

std::unique_ptr<StoryboardSegue> Storyboard::segueWithIdentifier(const QString& identifier, ViewController* source)
{
    auto it = segues_.find(identifier);
    if (it == segues_.end()) {
        qCritical().noquote() << "Storyboard" << name_ << ": no segue with identifier" << identifier;
        return {};
    }
    const SegueEntry& entry = it->second;
    // A null source or an empty source list accepts anything; otherwise one listed class must
    // match through isKindOfClass(), so a subclass of "ListScreen" starts a segue registered for
    // {"ListScreen"}.
    const bool sourceMatches = !source || entry.sources.isEmpty()
        || std::any_of(entry.sources.begin(), entry.sources.end(),
                       [&](const QString& cls) { return source->isKindOfClass(cls); });
    if (!sourceMatches) {
        qCritical().noquote() << "Storyboard" << name_ << ": segue" << identifier << "does not start at"
                              << source->sceneClassName();
        return {};
    }
    // Each run makes a fresh destination screen; a failure here has already been logged.
    ViewControllerPtr destination = instantiateViewControllerWithIdentifier(entry.destination);
    if (!destination)
        return {};
    // A custom factory builds its own segue object; the entry's kind is used only for the default
    // StoryboardSegue.
    if (entry.factory)
        return entry.factory(identifier, source, destination);
    return std::make_unique<StoryboardSegue>(identifier, source, destination, entry.kind);
}

QStringList Storyboard::sceneIdentifiers() const
{
    QStringList names;
    for (const auto& [name, factory] : scenes_)
        names << name;
    return names;
}

QStringList Storyboard::segueIdentifiers() const
{
    QStringList names;
    for (const auto& [name, entry] : segues_)
        names << name;
    return names;
}

QString Storyboard::destinationOfSegue(const QString& identifier) const
{
    auto it = segues_.find(identifier);
    // An unknown identifier gives an empty QString here, without logging.
    return it == segues_.end() ? QString() : it->second.destination;
}
