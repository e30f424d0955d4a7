#pragma once

#include "BusyIndicator.h"
#include "LoginHandoff.h"
#include "ServiceBaseDelegate.h"
#include "ViewController.h"
#include "Button.h"
#include "TextField.h"

#include <QPointer>

#include <functional>
#include <memory>

class LoginService;

// Signs the user in with an e-mail address and a password. A successful log-in fills the session,
// remembers the account (user default "account") and its password (keychain), creates the user's
// folders, reloads the user's stored uploads into the upload engine and hands control back to the
// presenter through the success handler. Opens the sign-up screen and the password-recovery page.
class LoginViewController : public ViewController, public LoginHandoff, public ServiceBaseDelegate {
    Q_OBJECT
public:
    LoginViewController();
    ~LoginViewController() override;

    bool isPushFromPreviousController() const { return isPushFromPreviousController_; }
    void setIsPushFromPreviousController(bool pushed) override { isPushFromPreviousController_ = pushed; }
    std::function<void()> successHandler() const { return successHandler_; }
    void setSuccessHandler(std::function<void()> handler) override { successHandler_ = std::move(handler); }

    TextField* accountTextField() const { return accountTextField_; }
    TextField* passwdTextField() const { return passwdTextField_; }
    Button* loginButton() const { return loginButton_; }
    QWidget* header() const { return header_; }
    QWidget* content() const { return content_; }
    LoginService* loginService() const { return loginService_.get(); }

    void back();
    void loginAction();
    void registerAction();
    void forgotPasswordAction();
    void textFieldDidEndEditing();

    void serviceFinished(ServiceBase* service) override;
    void serviceFailed(ServiceBase* service, const ServiceError& error) override;
    void prepareForSegue(StoryboardSegue& segue, const QVariant& sender) override;

protected:
    void viewDidLoad() override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void buildContent();
    void fillRememberedAccount();
    void refuse(const QString& message);
    void signedIn();
    void returnToPresenter();

    bool isPushFromPreviousController_ = false;
    std::function<void()> successHandler_;

    QWidget* header_ = nullptr;
    QWidget* content_ = nullptr;
    QPointer<TextField> accountTextField_;
    QPointer<TextField> passwdTextField_;
    QPointer<Button> loginButton_;
    std::unique_ptr<LoginService> loginService_;
    BusyIndicator busy_;
};
