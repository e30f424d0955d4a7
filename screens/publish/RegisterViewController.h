#pragma once

#include "BusyIndicator.h"
#include "ServiceBaseDelegate.h"
#include "ViewController.h"
#include "Button.h"
#include "TextField.h"

#include <QPointer>

#include <functional>
#include <memory>

class SignupService;
class VerifyEmailService;

// Creates an account from an e-mail address, a password and a nick name: the address is checked
// with the web API first, then the form, then the account is registered. After a successful
// sign-up the address and password go into the session and, 1 s later, the screen pops and runs
// the success handler (the log-in screen then logs the new account in).
class RegisterViewController : public ViewController, public ServiceBaseDelegate {
    Q_OBJECT
public:
    RegisterViewController();
    ~RegisterViewController() override;

    std::function<void()> successHandler() const { return successHandler_; }
    void setSuccessHandler(std::function<void()> handler) { successHandler_ = std::move(handler); }

    TextField* emailTextField() const { return emailTextField_; }
    TextField* passwdTextField() const { return passwdTextField_; }
    TextField* nickNameTextField() const { return nickNameTextField_; }
    Button* registerButton() const { return registerButton_; }
    QWidget* header() const { return header_; }
    VerifyEmailService* verifyEmailService() const { return verifyEmailService_.get(); }
    SignupService* signupService() const { return signupService_.get(); }

    static constexpr int kPasswordMaxLength = 32;
    static constexpr int kNickNameMaxLength = 8;
    static constexpr int kPasswordMinLength = 6;

    void back();
    void registerAction();
    void verifyEmail();
    bool checkInputRuler();
    void registerAfterVerify();
    void signup();
    void serviceAgreementAction();
    void textFieldDidEndEditing();

    void serviceFinished(ServiceBase* service) override;
    void serviceFailed(ServiceBase* service, const ServiceError& error) override;
    void prepareForSegue(StoryboardSegue& segue, const QVariant& sender) override;

protected:
    void viewDidLoad() override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void emailChecked();
    void signedUp();
    void showBanner(const QString& message);

    std::function<void()> successHandler_;

    QWidget* header_ = nullptr;
    QPointer<TextField> emailTextField_;
    QPointer<TextField> passwdTextField_;
    QPointer<TextField> nickNameTextField_;
    QPointer<Button> registerButton_;
    std::unique_ptr<VerifyEmailService> verifyEmailService_;
    std::unique_ptr<SignupService> signupService_;
    BusyIndicator busy_;
};
