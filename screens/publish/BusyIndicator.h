#pragma once

#include <QPointer>
#include <QString>

class ProgressHUD;
class QWidget;
class ViewController;

// The one busy indicator of a form: a HUD with a text over the screen's navigation controller,
// shown while a request runs and removed when its answer arrives.
class BusyIndicator {
public:
    BusyIndicator() = default;
    BusyIndicator(const BusyIndicator&) = delete;
    BusyIndicator& operator=(const BusyIndicator&) = delete;
    ~BusyIndicator();

    // Shows it over the navigation controller of the screen (nothing without one); an indicator
    // already shown is replaced. The uncovered widget (the screen's header) stays usable, so
    // that the user can leave the screen while a request runs.
    void show(ViewController* screen, const QString& text, const QWidget* uncovered = nullptr);
    void remove();
    bool isShown() const { return !hud_.isNull(); }

    // The indicator shown now (null when none), for a removal that must not touch a later one.
    QPointer<ProgressHUD> current() const { return hud_; }
    // Removes the indicator only while it is the one shown; a null one removes nothing.
    void removeIfShown(const QPointer<ProgressHUD>& hud);

private:
    QPointer<ProgressHUD> hud_;
};
