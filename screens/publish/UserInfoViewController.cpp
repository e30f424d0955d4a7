/*
 * Shows the signed-in user's profile from AppGlobalVar at load: icon, nickname, account and
 * personal space, with a logout button. The icon is fetched once through the shared network
 * access. Its reply and reader are kept in members so the destructor can cut them off before a
 * late answer reaches the page. The personal-space link opens a HelpViewController with the label
 * text as its address.
 */
#include "UserInfoViewController.h"

#include "AppGlobalVar.h"
#include "BoundedReplyReader.h"
#include "Button.h"
#include "FormWidgets.h"
#include "HelpViewController.h"
#include "HttpDefaults.h"
#include "ImageView.h"
#include "MainStoryboard.h"
#include "NavigationController.h"
#include "NetworkAccess.h"
#include "ScreenScaffold.h"
#include "StoryboardSegue.h"

#include <QImage>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>

UserInfoViewController::UserInfoViewController()
{
    setObjectName(QStringLiteral("UserInfoViewController"));
}

UserInfoViewController::~UserInfoViewController()
{
    // The reader is disconnected first, because its finished handler captures this. The reply is
    // then aborted and left to Qt to delete.
    if (iconReader_)
        iconReader_->disconnect(this);
    if (iconReply_) {
        iconReply_->disconnect(this);
        iconReply_->abort();
        iconReply_->deleteLater();
    }
}

void UserInfoViewController::viewDidLoad()
{
    ScreenScaffold::background(this);
    header_ = ScreenScaffold::header(this, QStringLiteral("个人资料"), [this] { back(); });
    content_ = ScreenScaffold::content(this);

    userIconImage_ = new ImageView(content_);
    userIconImage_->setObjectName(QStringLiteral("userIconImage"));
    userIconImage_->setGeometry(120, 24, 80, 80);
    userIconImage_->setContentMode(ImageView::ContentMode::ScaleAspectFill);
    // The placeholder stays when there is no icon address or the download fails.
    userIconImage_->setImageNamed(QStringLiteral("user_info_login.png"));

    FormWidgets::label(content_, QRect(20, 124, 80, 30), QStringLiteral("昵称"));
    nickNameLabel_ = FormWidgets::label(content_, QRect(100, 124, 200, 30), QString());
    nickNameLabel_->setObjectName(QStringLiteral("nickNameLabel"));
    FormWidgets::label(content_, QRect(20, 164, 80, 30), QStringLiteral("账号"));
    accountNumberLabel_ = FormWidgets::label(content_, QRect(100, 164, 200, 30), QString());
    accountNumberLabel_->setObjectName(QStringLiteral("accountNumberLabel"));
    FormWidgets::label(content_, QRect(20, 204, 80, 30), QStringLiteral("个人空间"));
    personalSpaceLabel_ = FormWidgets::label(content_, QRect(92, 204, 224, 30), QString(), 10);
    personalSpaceLabel_->setObjectName(QStringLiteral("personalSpaceLabel"));

    // The button lies over the personal-space label in the same rectangle, so tapping the text
    // follows the segue.
    Button* space = FormWidgets::linkButton(content_, QRect(92, 204, 224, 30), QString());
    space->setObjectName(QStringLiteral("personalSpaceButton"));
    connect(space, &Button::clicked, this, [this] { personalSpaceAction(); });
    Button* logout = FormWidgets::actionButton(content_, QRect(20, 264, 280, 40), QStringLiteral("登出"));
    logout->setObjectName(QStringLiteral("logoutButton"));
    connect(logout, &Button::clicked, this, [this] { logoutAction(); });

    const AppGlobalVar& session = AppGlobalVar::sharedAppGlobalVar();
    nickNameLabel_->setText(session.nickName());
    accountNumberLabel_->setText(session.bid());
    personalSpaceLabel_->setText(session.personalSpace());
    // An empty address sends no request.
    if (!session.userIconUrl().isEmpty())
        loadIcon(session.userIconUrl());
}

void UserInfoViewController::loadIcon(const QString& address)
{
    QNetworkRequest request{QUrl(address)};
    request.setHeader(QNetworkRequest::UserAgentHeader, HttpDefaults::defaultUserAgentString());
    iconReply_ = NetworkAccess::shared().get(request);
    QNetworkReply* reply = iconReply_;
    auto* reader = new BoundedReplyReader(reply, maximumIconBytes, reply);
    iconReader_ = reader;
    // The reply is deleted after its handler. The image is set only when there is no network
    // error, the reader's body decodes, and the image view still exists; otherwise the placeholder
    // remains.
    connect(reader, &BoundedReplyReader::finished, this, [this, reply, reader] {
        reply->deleteLater();
        QImage image;
        if (reply->error() == QNetworkReply::NoError && image.loadFromData(reader->body()) && userIconImage_)
            userIconImage_->setImage(QPixmap::fromImage(image));
    });
}

void UserInfoViewController::back()
{
    if (NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void UserInfoViewController::personalSpaceAction()
{
    performSegueWithIdentifier(QStringLiteral("PersonalSpaceSegueId"));
}

void UserInfoViewController::logoutAction()
{
    performSegueWithIdentifier(MainStoryboard::kLogoutSegue);
}

void UserInfoViewController::prepareForSegue(StoryboardSegue& segue, const QVariant&)
{
    // Only the personal-space segue is prepared; the logout segue passes through untouched.
    if (segue.identifier() != QLatin1String("PersonalSpaceSegueId"))
        return;
    if (auto* page = segue.destinationAs<HelpViewController>()) {
        page->setTitleText(QStringLiteral("个人空间"));
        // The address is whatever the label holds, that is, the session's personal-space value set
        // at load.
        page->setUrl(personalSpaceLabel_->text());
    }
}
