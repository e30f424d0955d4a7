/*
 * Runs the log-in screen. It has email and password fields, prefilled from the account remembered
 * in the user defaults and the password held in the keychain, a login button, and links to sign-up
 * and the forgot-password web page. loginAction checks both fields, shows the busy indicator and
 * starts a fresh LoginService with this screen as its delegate. A successful log-in stores the
 * credentials, begins the session and returns to the presenter, running successHandler_. back and
 * the destructor cancel a running service so its answer never reaches the screen.
 */
#include "LoginViewController.h"

#include "AppGlobalVar.h"
#include "Button.h"
#include "DesktopKeys.h"
#include "FormEditing.h"
#include "FormWidgets.h"
#include "GlobalFunction.h"
#include "HelpViewController.h"
#include "Keychain.h"
#include "LoginService.h"
#include "LoginSession.h"
#include "MainQueue.h"
#include "NavigationController.h"
#include "RegisterViewController.h"
#include "ScreenScaffold.h"
#include "ServiceUrls.h"
#include "StoryboardSegue.h"
#include "TextField.h"
#include "UserDefaults.h"

#include <QDebug>

namespace {
// User-default key holding the last account that logged in; its keychain password is stored under
// the same account name.
const QString kAccountKey = QStringLiteral("account");
} // namespace

LoginViewController::LoginViewController()
{
    setObjectName(QStringLiteral("LoginViewController"));
}

LoginViewController::~LoginViewController()
{
    if (loginService_)
        loginService_->cancel();
}

void LoginViewController::viewDidLoad()
{
    ScreenScaffold::background(this);
    header_ = ScreenScaffold::header(this, QStringLiteral("登录"), [this] { back(); });
    content_ = ScreenScaffold::content(this);
    buildContent();
    fillRememberedAccount();
}

void LoginViewController::buildContent()
{
    accountTextField_ = FormWidgets::textField(content_, QRect(20, 30, 280, 36), QStringLiteral("邮箱"));
    accountTextField_->setObjectName(QStringLiteral("accountTextField"));
    passwdTextField_ = FormWidgets::textField(content_, QRect(20, 80, 280, 36), QStringLiteral("密码"));
    passwdTextField_->setObjectName(QStringLiteral("passwdTextField"));
    passwdTextField_->setEchoMode(QLineEdit::Password);
    for (TextField* field : {accountTextField_.data(), passwdTextField_.data()}) {
        FormEditing::resignOnReturn(field);
        // Whenever a field loses focus, the login button that refuse disabled is enabled again.
        FormEditing::onEditingEnded(field, [this] { textFieldDidEndEditing(); });
    }

    loginButton_ = FormWidgets::actionButton(content_, QRect(20, 140, 280, 40), QStringLiteral("登录"));
    loginButton_->setObjectName(QStringLiteral("loginButton"));
    DesktopKeys::setRole(loginButton_, DesktopKeys::Role::Default);
    connect(loginButton_, &Button::clicked, this, [this] { loginAction(); });

    Button* signUp = FormWidgets::linkButton(content_, QRect(20, 195, 120, 30), QStringLiteral("注册新账号"));
    signUp->setObjectName(QStringLiteral("registerButton"));
    connect(signUp, &Button::clicked, this, [this] { registerAction(); });
    Button* forgot = FormWidgets::linkButton(content_, QRect(180, 195, 120, 30), QStringLiteral("忘记密码"));
    forgot->setObjectName(QStringLiteral("forgotPasswordButton"));
    connect(forgot, &Button::clicked, this, [this] { forgotPasswordAction(); });
}

void LoginViewController::fillRememberedAccount()
{
    const QString account = UserDefaults::standard().stringForKey(kAccountKey);
    accountTextField_->setText(account);
    if (account.isEmpty())
        return;
    // The keychain answers later; what the user has typed by then wins.
    Keychain::shared().passwordForService(AppGlobalVar::keychainService, account, this,
                                          [this](std::optional<QString> password) {
                                              // passwdTextField_ is a guarded pointer, tested
                                              // because the answer may arrive after the field is
                                              // destroyed.
                                              if (password && passwdTextField_ && passwdTextField_->text().isEmpty())
                                                  passwdTextField_->setText(*password);
                                          });
}

void LoginViewController::back()
{
    // The user may leave while the log-in runs: it is given up, and nothing of it reaches this
    // screen again.
    if (loginService_) {
        loginService_->cancel();
        loginService_.reset();
    }
    busy_.remove();
    NavigationController* navigation = navigationController();
    // A pushed screen pops itself; a presented one dismisses itself.
    if (isPushFromPreviousController_) {
        if (navigation)
            navigation->popViewControllerAnimated(true);
    } else {
        dismissViewControllerAnimated(true);
    }
}

void LoginViewController::registerAction()
{
    performSegueWithIdentifier(QStringLiteral("RegisterSegueId"));
}

void LoginViewController::forgotPasswordAction()
{
    performSegueWithIdentifier(QStringLiteral("ForgotPasswodSegueId"));
}

void LoginViewController::loginAction()
{
    FormEditing::endEditing(this);
    if (accountTextField_->text().isEmpty()) {
        refuse(QStringLiteral("邮箱不能为空"));
        return;
    }
    if (passwdTextField_->text().isEmpty()) {
        refuse(QStringLiteral("密码不能为空"));
        return;
    }
    busy_.show(this, QStringLiteral("正在登录"), header_);
    // A second tap while a log-in runs cancels the first, so at most one service is current.
    if (loginService_) {
        loginService_->cancel();
        loginService_.reset();
    }
    loginService_ = std::make_unique<LoginService>(accountTextField_->text(), passwdTextField_->text());
    loginService_->setDelegate(this);
    loginService_->start();
}

void LoginViewController::refuse(const QString& message)
{
    GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(message, this);
    // The button stays disabled until a field next ends editing.
    loginButton_->setEnabled(false);
}

void LoginViewController::textFieldDidEndEditing()
{
    if (loginButton_)
        loginButton_->setEnabled(true);
}

void LoginViewController::serviceFinished(ServiceBase* service)
{
    // Late answers from a cancelled or replaced service are ignored.
    if (!loginService_ || service != loginService_.get())
        return;
    busy_.remove();
    // Any nonzero code counts as a failure. Code 12 shows the service's own message, and every
    // other code shows a fixed message.
    if (service->code() != 0) {
        GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(
            service->code() == 12 ? service->msg() : QStringLiteral("账号或密码格式不正确"), this);
        return;
    }
    signedIn();
}

void LoginViewController::signedIn()
{
    // Stored only after success, so credentials that failed are never remembered.
    const QString account = accountTextField_->text();
    UserDefaults::standard().setObject(kAccountKey, account);
    Keychain::shared().setPassword(passwdTextField_->text(), AppGlobalVar::keychainService, account, nullptr);

    // The session begins from the finished service before the screen is left.
    LoginSession::begin(*loginService_);
    GlobalFunction::sharedGlobalFunction().showHUDSingleText(QStringLiteral("登录成功"), 1.0, this);
    returnToPresenter();
}

void LoginViewController::returnToPresenter()
{
    // Copied first, because once this screen is popped its member may be gone.
    const std::function<void()> handler = successHandler_;
    if (!isPushFromPreviousController_) {
        // Presented screens hand the handler to the dismissal.
        dismissViewControllerAnimated(true, handler);
        return;
    }
    // Popping may release this screen: keep it until the handler has run.
    const ViewControllerPtr self = sharedFromThis();
    // Popped without animation, and the handler runs straight after rather than on completion.
    if (NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(false);
    if (handler)
        handler();
}

void LoginViewController::serviceFailed(ServiceBase* service, const ServiceError& error)
{
    if (!loginService_ || service != loginService_.get()) {
        qDebug() << "UNDEFINED service";
        return;
    }
    busy_.remove();
    service->CommonErrorNotice(error, this, QStringLiteral("登录请求失败"));
}

void LoginViewController::prepareForSegue(StoryboardSegue& segue, const QVariant&)
{
    if (segue.identifier() == QLatin1String("RegisterSegueId")) {
        auto* signUp = segue.destinationAs<RegisterViewController>();
        if (!signUp)
            return;
        // Guarded pointer, because the sign-up screen may call back after this screen is gone.
        const QPointer<LoginViewController> self(this);
        signUp->setSuccessHandler([self] {
            // Queued on the main queue rather than run inside the sign-up screen's call.
            mainQueue().async([self] {
                if (!self)
                    return;
                const AppGlobalVar& session = AppGlobalVar::sharedAppGlobalVar();
                self->accountTextField_->setText(session.account());
                self->passwdTextField_->setText(session.password());
                // Logs in with the credentials the sign-up left in the shared AppGlobalVar.
                self->loginAction();
            });
        });
    } else if (segue.identifier() == QLatin1String("ForgotPasswodSegueId")) {
        if (auto* page = segue.destinationAs<HelpViewController>()) {
            page->setTitleText(QStringLiteral("忘记密码"));
            // The reset page is the web API's getpass.php, shown in the in-app page.
            page->setUrl(ServiceUrls::webApi() + QStringLiteral("/getpass.php"));
        }
    }
}

void LoginViewController::mousePressEvent(QMouseEvent* event)
{
    // A click on the background ends any editing before the base class handles it.
    FormEditing::endEditing(this);
    ViewController::mousePressEvent(event);
}

