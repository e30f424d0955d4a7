#pragma once

#include "ServiceBaseDelegate.h"
#include "ImageView.h"
#include "ViewController.h"

#include <QPointer>

#include <memory>

class LoginService;
class RecordScreenViewController;

// The first scene of the storyboard ("ViewController"), the root of the navigation stack. When
// it loads it logs the remembered user in without showing anything, styles every dialog, shows
// the record guide (first start) or a short welcome animation (later starts), and then pushes the
// record screen, which is what the user works with from then on.
//
// Its scene and class name is "ViewController"; the C++ class has its own name because the
// screen layer's base class already has that one.
class HomeViewController : public ViewController, public ServiceBaseDelegate {
    Q_OBJECT
public:
    HomeViewController();
    ~HomeViewController() override;

    QString sceneClassName() const override { return QStringLiteral("ViewController"); }

    void loginOnBackground();
    void serviceFinished(ServiceBase* service) override;
    void serviceFailed(ServiceBase* service, const ServiceError& error) override;

    void showWelcomeView();
    void rePositionWelcome();
    void addRecordView();
    static void applyCustomAlertAppearance();

    void prepareForSegue(StoryboardSegue& segue, const QVariant& sender) override;

    LoginService* loginService() const { return loginService_.get(); }
    ViewController* guideView() const { return guideView_.get(); }
    RecordScreenViewController* recordScreenController() const { return recordScreenController_.get(); }
    QWidget* welcomeView() const { return welcomeView_; }
    ImageView* welcomePreImageView() const { return welcomePreImageView_; }
    ImageView* welcomeCameraImageView() const { return welcomeCameraImageView_; }
    ImageView* welcomeLightImageView() const { return welcomeLightImageView_; }

    static constexpr double kWelcomeSeconds = 3.5;
    static constexpr double kCameraSeconds = 0.4;
    static constexpr double kLightSeconds = 0.3;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void endWelcome();

    std::unique_ptr<LoginService> loginService_;
    ViewControllerPtr guideView_;
    std::shared_ptr<RecordScreenViewController> recordScreenController_;
    QPointer<QWidget> welcomeView_;
    QPointer<ImageView> welcomePreImageView_;
    QPointer<ImageView> welcomeCameraImageView_;
    QPointer<ImageView> welcomeLightImageView_;
    QWidget* animationView_ = nullptr;
};
