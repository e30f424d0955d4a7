/*
 * Builds the settings screen from fixed-position widgets and loads the stored settings row into
 * three flags. Two pairs of on/off image buttons are painted from those flags. Each switch press
 * updates its flag, repaints the pair and writes only that field back to the first settings row.
 * The version row checks for an update on a background queue and answers on the main queue. The
 * help and feedback rows perform segues whose page gets its title and address in prepareForSegue.
 */
#include "MoreViewController.h"

#include "AppBundle.h"
#include "AppConfigSetting.h"
#include "Button.h"
#include "FormWidgets.h"
#include "GlobalFunction.h"
#include "GlobalQueue.h"
#include "HelpViewController.h"
#include "MainQueue.h"
#include "NavigationController.h"
#include "ProgressHUD.h"
#include "ScreenScaffold.h"
#include "ServiceUrls.h"
#include "StoryboardSegue.h"
#include "UpdateManager.h"

#include <QDebug>
#include <QLabel>

MoreViewController::MoreViewController()
{
    setObjectName(QStringLiteral("MoreViewController"));
}

// The base comes from the VANTELOR_FORUM_URL environment setting, with a built-in fallback;
// prepareForSegue appends paths that start with '/'.
QString MoreViewController::forumAddress()
{
    return ServiceUrls::fromEnvironment("VANTELOR_FORUM_URL", QStringLiteral("http://bbs.vantelor.com"));
}

void MoreViewController::viewDidLoad()
{
    ScreenScaffold::background(this);
    header_ = ScreenScaffold::header(this, QStringLiteral("设置"), [this] { back(); });
    content_ = ScreenScaffold::content(this);

    // Each switch is a pair of 50×30 image buttons at x 200 and 250; whichever looks highlighted
    // shows the current value.
    FormWidgets::label(content_, QRect(20, 20, 160, 40), QStringLiteral("音效"));
    soundEffectOnButton_ = switchButton(200, 25);
    soundEffectOnButton_->setObjectName(QStringLiteral("soundEffectOnButton"));
    soundEffectOffButton_ = switchButton(250, 25);
    soundEffectOffButton_->setObjectName(QStringLiteral("soundEffectOffButton"));
    FormWidgets::label(content_, QRect(20, 70, 170, 40), QStringLiteral("仅在WiFi下上传"));
    uploadViaWIFIOnButton_ = switchButton(200, 75);
    uploadViaWIFIOnButton_->setObjectName(QStringLiteral("uploadViaWIFIOnButton"));
    uploadViaWIFIOffButton_ = switchButton(250, 75);
    uploadViaWIFIOffButton_->setObjectName(QStringLiteral("uploadViaWIFIOffButton"));
    connect(soundEffectOnButton_, &Button::clicked, this, [this] { soundEffectActionOn(); });
    connect(soundEffectOffButton_, &Button::clicked, this, [this] { soundEffectActionOff(); });
    connect(uploadViaWIFIOnButton_, &Button::clicked, this, [this] { uploadViaWIFIActionOn(); });
    connect(uploadViaWIFIOffButton_, &Button::clicked, this, [this] { uploadViaWIFIActionOff(); });

    Button* version = rowButton(130, QStringLiteral("当前版本"));
    version->setObjectName(QStringLiteral("appVersionButton"));
    connect(version, &Button::clicked, this, [this] { appVersionAction(); });
    // The label is created after the version row and sits on top of it; passing mouse events
    // through keeps a click on the text starting the update check.
    versionLabel_ = FormWidgets::label(content_, QRect(170, 130, 130, 44), QString());
    versionLabel_->setObjectName(QStringLiteral("versionLabel"));
    versionLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    versionLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);

    Button* help = rowButton(180, QStringLiteral("帮助教程"));
    help->setObjectName(QStringLiteral("helpTutorialsButton"));
    // prepareForSegue fills in the page's title and address from the segue identifier.
    connect(help, &Button::clicked, this, [this] {
        helpTutorialsAction();
        performSegueWithIdentifier(QStringLiteral("HelpTutorialsSegueId"));
    });
    Button* feedback = rowButton(230, QStringLiteral("问题反馈"));
    feedback->setObjectName(QStringLiteral("feedbackButton"));
    connect(feedback, &Button::clicked, this, [this] {
        feedbackAction();
        performSegueWithIdentifier(QStringLiteral("FeedBackSegueId"));
    });

    // Settings must be loaded before the switches are painted, or the switches show the member
    // defaults: Wi-Fi-only on, sound off.
    initAppSetting();
    drawSwitch(soundEffectOnButton_, soundEffectOffButton_, soundEffectSetting_);
    drawSwitch(uploadViaWIFIOnButton_, uploadViaWIFIOffButton_, uploadViaWiFiSetting_);
    versionLabel_->setText(QStringLiteral("%1(%2)").arg(AppBundle::shortVersion(), AppBundle::version()));
}

Button* MoreViewController::switchButton(int x, int y)
{
    auto* button = new Button(content_);
    button->setGeometry(x, y, 50, 30);
    return button;
}

// The link button has no text of its own, and the child label draws the title. The label lets
// clicks through, so the whole 320×44 row stays clickable.
Button* MoreViewController::rowButton(int y, const QString& title)
{
    Button* row = FormWidgets::linkButton(content_, QRect(0, y, 320, 44), QString());
    FormWidgets::label(row, QRect(20, 0, 200, 44), title)->setAttribute(Qt::WA_TransparentForMouseEvents);
    return row;
}

// Without a stored row the members keep their initial values, so Wi-Fi-only upload shows as on. A
// stored field that is unset reads as off.
void MoreViewController::initAppSetting()
{
    const std::optional<AppConfigSetting> setting = AppConfigSetting::findFirst();
    if (!setting)
        return;
    soundEffectSetting_ = setting->soundEffectSetting().value_or(false);
    originalPhotoSetting_ = setting->originalPhotoSetting().value_or(false);
    uploadViaWiFiSetting_ = setting->uploadViaWiFiSetting().value_or(false);
}

// Exactly one of the pair is highlighted: true highlights the on button, false highlights the off
// button.
void MoreViewController::drawSwitch(Button* on, Button* off, bool value)
{
    on->setImageNamed(value ? QStringLiteral("switch_open_highlight.png") : QStringLiteral("switch_open.png"));
    off->setImageNamed(value ? QStringLiteral("switch_close.png") : QStringLiteral("switch_close_highlight.png"));
}

void MoreViewController::back()
{
    if (NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void MoreViewController::soundEffectActionOn()
{
    soundEffectSetting_ = true;
    drawSwitch(soundEffectOnButton_, soundEffectOffButton_, true);
    storeSetting(true, true);
}

void MoreViewController::soundEffectActionOff()
{
    soundEffectSetting_ = false;
    drawSwitch(soundEffectOnButton_, soundEffectOffButton_, false);
    storeSetting(true, false);
}

void MoreViewController::uploadViaWIFIActionOn()
{
    uploadViaWiFiSetting_ = true;
    drawSwitch(uploadViaWIFIOnButton_, uploadViaWIFIOffButton_, true);
    storeSetting(false, true);
}

void MoreViewController::uploadViaWIFIActionOff()
{
    uploadViaWiFiSetting_ = false;
    drawSwitch(uploadViaWIFIOnButton_, uploadViaWIFIOffButton_, false);
    storeSetting(false, false);
}

// soundEffect picks the field: true writes the sound-effect flag, false writes Wi-Fi-only upload.
// The row is re-read so its other fields keep their stored values. With no row nothing is stored,
// and the choice lives only in this screen's members.
void MoreViewController::storeSetting(bool soundEffect, bool value)
{
    std::optional<AppConfigSetting> setting = AppConfigSetting::findFirst();
    if (!setting)
        return;
    if (soundEffect)
        setting->setSoundEffectSetting(value);
    else
        setting->setUploadViaWiFiSetting(value);
    if (!setting->save())
        qWarning().noquote() << "Cannot store the setting";
}

void MoreViewController::appVersionAction()
{
    NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    QPointer<ProgressHUD> hud = new ProgressHUD(navigation);
    hud->setLabelText(QStringLiteral("正在检查版本"));
    hud->setRemoveFromSuperViewOnHide(true);
    hud->show(true);
    // The screen and the indicator may both be gone when the answer arrives, so each is held as a
    // QPointer and tested. checkForUpdate needs neither and runs either way.
    const QPointer<MoreViewController> self(this);
    globalQueue().async([self, hud] {
        const bool available = UpdateManager::sharedUpdateManager().isUpdateAvailable();
        mainQueue().async([self, hud, available] {
            if (hud)
                hud->hide(false);
            if (available)
                UpdateManager::sharedUpdateManager().checkForUpdate();
            else if (self)
                self->showNoUpdate();
        });
    });
}

void MoreViewController::showNoUpdate()
{
    GlobalFunction::sharedGlobalFunction().showHUDSingleText(QStringLiteral("当前已是最新版本"), 1.5, this);
}

// Any destination other than a help page returns early. A help page reached by an unknown
// identifier is left unchanged.
void MoreViewController::prepareForSegue(StoryboardSegue& segue, const QVariant&)
{
    auto* page = segue.destinationAs<HelpViewController>();
    if (!page)
        return;
    if (segue.identifier() == QLatin1String("HelpTutorialsSegueId")) {
        page->setTitleText(QStringLiteral("帮助教程"));
        page->setUrl(forumAddress() + QStringLiteral("/thread-2956252-1-1.html"));
    } else if (segue.identifier() == QLatin1String("FeedBackSegueId")) {
        page->setTitleText(QStringLiteral("问题反馈"));
        page->setUrl(forumAddress() + QStringLiteral("/forum-388-1.html"));
    }
}
