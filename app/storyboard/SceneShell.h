#pragma once

#include "ViewController.h"

class QLabel;

// Stands in for a scene whose screen is not built yet: the background, a header with the scene
// identifier and a back button that pops it. It reports the identifier as its class name, so that
// look-ups by class find it as they will find the real screen.
class SceneShell : public ViewController {
    Q_OBJECT
public:
    explicit SceneShell(QString identifier);
    QString sceneClassName() const override { return identifier_; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString identifier_;
    QWidget* background_ = nullptr;
};
