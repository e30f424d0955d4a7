#pragma once

#include "ViewController.h"
#include "ImageView.h"

#include <QLabel>
#include <QNetworkReply>

#include <QPointer>

class BoundedReplyReader;


// The signed-in user's page: icon, nick name, account number (bid) and the address of the
// personal page, which opens in the in-app web page. Its log-out button runs the log-out
// confirmation segue. Everything shown is read from the session when the view loads.
class UserInfoViewController : public ViewController {
    Q_OBJECT
public:
    UserInfoViewController();
    ~UserInfoViewController() override;

    ImageView* userIconImage() const { return userIconImage_; }
    QLabel* nickNameLabel() const { return nickNameLabel_; }
    QLabel* accountNumberLabel() const { return accountNumberLabel_; }
    QLabel* personalSpaceLabel() const { return personalSpaceLabel_; }
    QWidget* header() const { return header_; }
    QWidget* content() const { return content_; }
    // The icon request while it runs.
    QNetworkReply* iconRequest() const { return iconReply_; }
    // No user icon comes near this size; a longer answer is dropped as soon as it passes it.
    static constexpr qint64 maximumIconBytes = 2 * 1024 * 1024;

    void back();
    void personalSpaceAction();
    void logoutAction();
    void prepareForSegue(StoryboardSegue& segue, const QVariant& sender) override;

protected:
    void viewDidLoad() override;

private:
    void loadIcon(const QString& address);

    QWidget* header_ = nullptr;
    QWidget* content_ = nullptr;
    QPointer<ImageView> userIconImage_;
    QPointer<QLabel> nickNameLabel_;
    QPointer<QLabel> accountNumberLabel_;
    QPointer<QLabel> personalSpaceLabel_;
    QPointer<QNetworkReply> iconReply_;
    QPointer<BoundedReplyReader> iconReader_;
};
