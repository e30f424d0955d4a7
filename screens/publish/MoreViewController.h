#pragma once

#include "ViewController.h"
#include "Button.h"

#include <QLabel>

#include <QPointer>


// The settings screen: the sound-effect and Wi-Fi-only upload switches kept in the settings row,
// the version with an update check, and links to the help tutorial and the feedback forum.
class MoreViewController : public ViewController {
    Q_OBJECT
public:
    MoreViewController();

    bool soundEffectSetting() const { return soundEffectSetting_; }
    bool originalPhotoSetting() const { return originalPhotoSetting_; }
    bool uploadViaWiFiSetting() const { return uploadViaWiFiSetting_; }

    QLabel* versionLabel() const { return versionLabel_; }
    Button* soundEffectOnButton() const { return soundEffectOnButton_; }
    Button* soundEffectOffButton() const { return soundEffectOffButton_; }
    Button* uploadViaWIFIOnButton() const { return uploadViaWIFIOnButton_; }
    Button* uploadViaWIFIOffButton() const { return uploadViaWIFIOffButton_; }
    QWidget* header() const { return header_; }
    QWidget* content() const { return content_; }

    void back();
    void initAppSetting();
    void soundEffectActionOn();
    void soundEffectActionOff();
    void uploadViaWIFIActionOn();
    void uploadViaWIFIActionOff();
    void originalPhotoActionOn() {}
    void originalPhotoActionOff() {}
    void helpTutorialsAction() {}
    void feedbackAction() {}
    void appVersionAction();
    void prepareForSegue(StoryboardSegue& segue, const QVariant& sender) override;

    // The maker's forum (VANTELOR_FORUM_URL), home of the help tutorial and the feedback board.
    static QString forumAddress();

protected:
    void viewDidLoad() override;

private:
    Button* switchButton(int x, int y);
    Button* rowButton(int y, const QString& title);
    void drawSwitch(Button* on, Button* off, bool value);
    void storeSetting(bool soundEffect, bool value);
    void showNoUpdate();

    bool soundEffectSetting_ = false;
    bool originalPhotoSetting_ = false;
    bool uploadViaWiFiSetting_ = true;

    QWidget* header_ = nullptr;
    QWidget* content_ = nullptr;
    QPointer<QLabel> versionLabel_;
    QPointer<Button> soundEffectOnButton_;
    QPointer<Button> soundEffectOffButton_;
    QPointer<Button> uploadViaWIFIOnButton_;
    QPointer<Button> uploadViaWIFIOffButton_;
};
