/*
 * Runs sign-up as a chain of asynchronous services. registerAction starts the e-mail check, and
 * its answer reaches serviceFinished; code 1 leads through the form checks to signup, and that
 * answer lands in signedUp. Each service is a unique_ptr, cancelled and replaced when restarted.
 * Callbacks are matched by pointer, so a replaced service's answer is ignored. The register button
 * is disabled during a request and re-enabled whenever a field ends editing.
 */
#include "RegisterViewController.h"

#include "AppGlobalVar.h"
#include "Button.h"
#include "FormEditing.h"
#include "FormWidgets.h"
#include "GlobalFunction.h"
#include "HelpViewController.h"
#include "MainQueue.h"
#include "NavigationController.h"
#include "ProgressHUD.h"
#include "ScreenScaffold.h"
#include "ServiceUrls.h"
#include "SignupService.h"
#include "StoryboardSegue.h"
#include "TextField.h"
#include "VerifyEmailService.h"

RegisterViewController::RegisterViewController()
{
    setObjectName(QStringLiteral("RegisterViewController"));
}

// Cancelling first keeps the services from calling back into a destroyed screen. Observers are
// removed only for fields that their QPointer shows are still alive.
RegisterViewController::~RegisterViewController()
{
    if (verifyEmailService_)
        verifyEmailService_->cancel();
    if (signupService_)
        signupService_->cancel();
    const GlobalFunction& shared = GlobalFunction::sharedGlobalFunction();
    if (passwdTextField_)
        shared.removeTextFiledWordLimitObserver(passwdTextField_);
    if (nickNameTextField_)
        shared.removeTextFiledWordLimitObserver(nickNameTextField_);
}

void RegisterViewController::viewDidLoad()
{
    ScreenScaffold::background(this);
    header_ = ScreenScaffold::header(this, QStringLiteral("注册"), [this] { back(); });
    QWidget* content = ScreenScaffold::content(this);

    emailTextField_ = FormWidgets::textField(content, QRect(20, 30, 280, 36), QStringLiteral("邮箱"));
    emailTextField_->setObjectName(QStringLiteral("emailTextField"));
    passwdTextField_ = FormWidgets::textField(content, QRect(20, 80, 280, 36), QStringLiteral("密码（至少6位）"));
    passwdTextField_->setObjectName(QStringLiteral("passwdTextField"));
    passwdTextField_->setEchoMode(QLineEdit::Password);
    // The tag holds the field's maximum length: 32 for the password, 8 for the nick name. The
    // e-mail field gets neither a tag nor a word-limit observer.
    passwdTextField_->setTag(kPasswordMaxLength);
    nickNameTextField_ = FormWidgets::textField(content, QRect(20, 130, 280, 36), QStringLiteral("昵称（不超过8个字）"));
    nickNameTextField_->setObjectName(QStringLiteral("nickNameTextField"));
    nickNameTextField_->setTag(kNickNameMaxLength);

    const GlobalFunction& shared = GlobalFunction::sharedGlobalFunction();
    // Return closes the keyboard, and ending the editing of any field re-enables the register
    // button.
    for (TextField* field : {emailTextField_.data(), passwdTextField_.data(), nickNameTextField_.data()}) {
        FormEditing::resignOnReturn(field);
        FormEditing::onEditingEnded(field, [this] { textFieldDidEndEditing(); });
    }
    shared.observeTextFiledWordLimit(passwdTextField_);
    shared.observeTextFiledWordLimit(nickNameTextField_);

    registerButton_ = FormWidgets::actionButton(content, QRect(20, 190, 280, 40), QStringLiteral("注册"));
    registerButton_->setObjectName(QStringLiteral("registerButton"));
    connect(registerButton_, &Button::clicked, this, [this] { registerAction(); });

    Button* agreement = FormWidgets::linkButton(content, QRect(60, 245, 200, 30), QStringLiteral("Tolvo服务协议"));
    agreement->setObjectName(QStringLiteral("serviceAgreementButton"));
    connect(agreement, &Button::clicked, this, [this] { serviceAgreementAction(); });
}

void RegisterViewController::back()
{
    // Leaving gives up a running request; nothing of it reaches this screen again.
    if (verifyEmailService_) {
        verifyEmailService_->cancel();
        verifyEmailService_.reset();
    }
    if (signupService_) {
        signupService_->cancel();
        signupService_.reset();
    }
    busy_.remove();
    if (NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void RegisterViewController::registerAction()
{
    // The address check always comes first; the form rules are checked only after the server
    // accepts the address.
    verifyEmail();
}

void RegisterViewController::serviceAgreementAction()
{
    performSegueWithIdentifier(QStringLiteral("ServiceAgreementSegueId"));
}

void RegisterViewController::verifyEmail()
{
    // Dropping the previous check means only the new service's answer matches in serviceFinished.
    // The address is sent as typed, even when empty.
    if (verifyEmailService_) {
        verifyEmailService_->cancel();
        verifyEmailService_.reset();
    }
    verifyEmailService_ = std::make_unique<VerifyEmailService>(emailTextField_->text());
    verifyEmailService_->setDelegate(this);
    verifyEmailService_->start();
}

bool RegisterViewController::checkInputRuler()
{
    // Checks run in table order and stop at the first failure, whose banner is shown. Lengths
    // count UTF-16 units: a 5-character password fails the minimum of 6, and a 9-character nick
    // name fails the maximum of 8.
    const struct {
        bool failed;
        const char16_t* banner;
    } checks[] = {
        {emailTextField_->text().isEmpty(), u"邮箱不能为空"},
        {passwdTextField_->text().isEmpty(), u"密码不能为空"},
        {passwdTextField_->text().size() < kPasswordMinLength, u"密码至少为6位"},
        {nickNameTextField_->text().isEmpty(), u"昵称不能为空"},
        {nickNameTextField_->text().size() > kNickNameMaxLength, u"昵称不能超过8个字"},
    };
    for (const auto& check : checks) {
        if (check.failed) {
            GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(QString::fromUtf16(check.banner), this);
            return false;
        }
    }
    return true;
}

void RegisterViewController::registerAfterVerify()
{
    // Ending the editing enables the button (a field ends editing): end it first, so that the
    // button stays disabled while the account is being created.
    FormEditing::endEditing(this);
    registerButton_->setEnabled(false);
    // On any failure the button stays disabled until a field ends editing again.
    if (!verifyEmailService_ || verifyEmailService_->code() != 1 || !checkInputRuler())
        return;
    signup();
}

void RegisterViewController::signup()
{
    busy_.show(this, QStringLiteral("正在注册"), header_);
    // An unfinished sign-up is cancelled first, so only the latest answer reaches signedUp.
    if (signupService_) {
        signupService_->cancel();
        signupService_.reset();
    }
    signupService_ = std::make_unique<SignupService>(emailTextField_->text(), passwdTextField_->text(),
                                                     nickNameTextField_->text());
    signupService_->setDelegate(this);
    signupService_->start();
}

void RegisterViewController::textFieldDidEndEditing()
{
    if (registerButton_)
        registerButton_->setEnabled(true);
}

void RegisterViewController::serviceFinished(ServiceBase* service)
{
    // A service that is no longer current matches neither branch, and its answer is dropped.
    if (verifyEmailService_ && service == verifyEmailService_.get())
        emailChecked();
    else if (signupService_ && service == signupService_.get())
        signedUp();
}

void RegisterViewController::emailChecked()
{
    // The check shows no indicator of its own; the queued removal runs after a sign-up that
    // starts below has shown "正在注册", which must stay up until its answer.
    const QPointer<ProgressHUD> checking = busy_.current();
    mainQueue().async(this, [this, checking] { busy_.removeIfShown(checking); });
    // Code 1 accepts the address and -2 means it is already registered. Every other code is
    // reported as a bad format.
    switch (verifyEmailService_->code()) {
    case 1:
        registerAfterVerify();
        break;
    case -2:
        showBanner(QStringLiteral("邮箱已经存在"));
        break;
    default:
        showBanner(QStringLiteral("邮箱格式不正确"));
        break;
    }
}

void RegisterViewController::showBanner(const QString& message)
{
    // The button is disabled after the banner and stays so until a field ends editing.
    mainQueue().async(this, [this, message] {
        GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(message, this);
        registerButton_->setEnabled(false);
    });
}

void RegisterViewController::signedUp()
{
    busy_.remove();
    // Code 0 is success and 6002 reports an existing address; any other code is a failed request.
    // The indicator is removed in every case.
    if (signupService_->code() != 0) {
        GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(
            signupService_->code() == 6002 ? QStringLiteral("邮箱已经存在") : QStringLiteral("注册请求失败"), this);
        return;
    }
    AppGlobalVar& session = AppGlobalVar::sharedAppGlobalVar();
    // The session gets the account value the server returned, together with the password as typed.
    session.setAccount(signupService_->account());
    session.setPassword(passwdTextField_->text());
    GlobalFunction::sharedGlobalFunction().showHUDSingleText(QStringLiteral("注册成功"), 1.0, this);
    // The pop waits 1 s, so the success notice (shown for 1.0 s) is seen on this screen first.
    mainQueue().after(1.0, this, [this] {
        const std::function<void()> handler = successHandler_;
        // Popping may release this screen: keep it until the handler has run.
        const ViewControllerPtr self = sharedFromThis();
        if (NavigationController* navigation = navigationController())
            navigation->popViewControllerAnimated(false);
        if (handler)
            handler();
    });
}

void RegisterViewController::serviceFailed(ServiceBase* service, const ServiceError& error)
{
    // The e-mail check shows no indicator, so only a sign-up failure has one to remove.
    if (verifyEmailService_ && service == verifyEmailService_.get()) {
        service->CommonErrorNotice(error, this, QStringLiteral("邮箱校验失败"));
    } else if (signupService_ && service == signupService_.get()) {
        busy_.remove();
        service->CommonErrorNotice(error, this, QStringLiteral("注册请求失败"));
    }
}

void RegisterViewController::prepareForSegue(StoryboardSegue& segue, const QVariant&)
{
    // Only the service-agreement segue is configured; its page loads /about/srv.html from the web
    // API.
    if (segue.identifier() != QLatin1String("ServiceAgreementSegueId"))
        return;
    if (auto* page = segue.destinationAs<HelpViewController>()) {
        page->setTitleText(QStringLiteral("Tolvo服务协议"));
        page->setUrl(ServiceUrls::webApi() + QStringLiteral("/about/srv.html"));
    }
}

void RegisterViewController::mousePressEvent(QMouseEvent* event)
{
    // A tap outside the fields ends editing, which also re-enables the register button.
    FormEditing::endEditing(this);
    ViewController::mousePressEvent(event);
}
