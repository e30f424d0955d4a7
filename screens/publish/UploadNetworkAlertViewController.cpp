/*
 * Builds the prompt shown before an upload away from Wi-Fi: a header whose back action pops the
 * page, a label for the network kind, a label for the estimated data, and two buttons that both
 * end in choose, differing only in the Wi-Fi-only flag they pass. The caller sets the file type
 * and its inputs before the view loads, because viewDidLoad reads the size only once. For type 2,
 * choose restarts the given task, runs the callback and pops back. For the other types it creates
 * new tasks in the shared engine and leaves through the works library's upload tab.
 */
#include "UploadNetworkAlertViewController.h"

#include "Button.h"
#include "GlobalFunction.h"
#include "ImageView.h"
#include "NavigationController.h"
#include "PhotoInterface.h"
#include "PictureUploadPackage.h"
#include "ScreenScaffold.h"
#include "Store.h"
#include "UploadManagerNoQueue.h"
#include "WorksLibraryReturn.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

UploadNetworkAlertViewController::UploadNetworkAlertViewController()
{
    setObjectName(QStringLiteral("UploadNetworkAlertViewController"));
}

// 1536 bytes gives kib 1 and "1K"; 1572864 bytes gives kib 1536, 1536 / 1024 = 1.5, and "1.5M".
QString UploadNetworkAlertViewController::fixFileSizeUnit(quint64 bytes)
{
    const quint64 kib = bytes / 1024;
    // The threshold tests bytes, not kib. 1048575 bytes is still "1023K", and anything under 1024
    // bytes is "0K".
    if (bytes >= 1048576)
        return QString::asprintf("%.1fM", double(kib) / 1024.0);
    // The cast cannot overflow here, because kib stays below 1024 on this branch.
    return QString::asprintf("%dK", int(kib));
}

void UploadNetworkAlertViewController::viewDidLoad()
{
    ScreenScaffold::background(this);

    header_ = ScreenScaffold::header(this, QStringLiteral("网络环境提示"), [this] { back(); });

    content_ = ScreenScaffold::content(this);

    networkStatusLabel_ = new QLabel(content_);
    networkStatusLabel_->setObjectName(QStringLiteral("networkStatusLabel"));
    networkStatusLabel_->setGeometry(20, 40, 280, 30);
    networkStatusLabel_->setStyleSheet(QStringLiteral("color: white; font-size: 16px;"));
    costFlowLabel_ = new QLabel(content_);
    costFlowLabel_->setObjectName(QStringLiteral("costFlowLabel"));
    costFlowLabel_->setGeometry(20, 72, 280, 30);
    costFlowLabel_->setStyleSheet(QStringLiteral("color: white; font-size: 16px;"));

    auto makeButton = [this](const QString& title, int y, void (UploadNetworkAlertViewController::*action)()) {
        auto* button = new Button(content_);
        button->setGeometry(40, y, 240, 44);
        button->setBackgroundImageNamed(QStringLiteral("textFiled.png"));
        button->setBackgroundImageNamed(QStringLiteral("textFiled_highlight.png"), {Button::Highlighted});
        button->setTitle(title);
        button->setTitleColor(Qt::black);
        connect(button, &Button::clicked, this, action);
    };
    makeButton(QStringLiteral("立即上传"), 140, &UploadNetworkAlertViewController::uploadButtonAction);
    makeButton(QStringLiteral("WiFi环境下再上传"), 200, &UploadNetworkAlertViewController::uploadViaWiFiButtonAction);

    // The status is read once at load and is not refreshed while the prompt stays open. A status
    // of 4 picks the Wi-Fi wording.
    const bool wifi = UploadManagerNoQueue::shareManager().networkStatus() == 4;
    networkStatusLabel_->setText(wifi ? QStringLiteral("你现在处于WIFI环境，") : QStringLiteral("你现在处于非WIFI环境，"));
    // uploadFileSize_ must already be set at this point. A size set after the view loaded never
    // reaches the label.
    costFlowLabel_->setText(QStringLiteral("上传大约要消耗%1流量").arg(fixFileSizeUnit(uploadFileSize_)));
}

void UploadNetworkAlertViewController::back()
{
    if (NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void UploadNetworkAlertViewController::uploadButtonAction()
{
    choose(false);
}

void UploadNetworkAlertViewController::uploadViaWiFiButtonAction()
{
    choose(true);
}

// Both buttons land here. The argument only says whether the upload should wait for Wi-Fi.
void UploadNetworkAlertViewController::choose(bool onlyViaWiFi)
{
    UploadManagerNoQueue& engine = UploadManagerNoQueue::shareManager();
    // The flag is written onto the task and saved before the restart. Without a model or task
    // nothing restarts, but the callback still runs and the page still pops.
    if (fileType_ == 2) {
        if (uploadTaskModel_ && uploadTaskModel_->task()) {
            uploadTaskModel_->task()->setUploadOnlyWiFi(onlyViaWiFi);
            uploadTaskModel_->task()->save();
            engine.restartUploadTask(uploadTaskModel_);
        }
        if (callBackHandler_)
            callBackHandler_();
        back();
        return;
    }
    // Any type other than 0, 1 or 2 starts nothing, yet still returns to the upload tab.
    if (fileType_ == 1)
        engine.newUploadTaskForVideo(filePath_, onlyViaWiFi, videoTitle_, metadata_, uploadURL_, para_);
    else if (fileType_ == 0)
        uploadAllPicturesOnlyViaWiFi(onlyViaWiFi);
    // New uploads leave for the upload tab rather than back(), so the user sees the tasks just
    // added.
    WorksLibraryReturn::popToUploadTab(this);
}

// Each picture becomes its own package and its own engine task, in list order. An empty list adds
// no task.
void UploadNetworkAlertViewController::uploadAllPicturesOnlyViaWiFi(bool onlyViaWiFi)
{
    for (const QString& picture : pictureSelectForUpload_) {
        // The picture form's package: written beside and renamed into place, so that a waiting
        // task of the same picture never sees its zip cut short. A package that could not be
        // written leaves its task to fail in the engine, where the upload list shows it.
        const QString package = PictureUploadPackage::packagePathForPicture(picture);
        PictureUploadPackage::createZip(picture, package);
        // Only the first entry of "photos" gets the picture's file name as its title. The rest of
        // the metadata is kept as built.
        QJsonObject metadata = PictureUploadPackage::metadata(picture, photoUploadAlbumId_);
        QJsonArray photos = metadata.value(QStringLiteral("photos")).toArray();
        QJsonObject photo = photos.first().toObject();
        photo.insert(QStringLiteral("title"), QFileInfo(picture).fileName());
        photos.replace(0, photo);
        metadata.insert(QStringLiteral("photos"), photos);
        // A non-numeric album id becomes 0 through toLongLong.
        UploadManagerNoQueue::shareManager().newUploadTaskForPhoto(
            package, onlyViaWiFi, photoUploadAlbumId_.toLongLong(), QJsonDocument(metadata).toJson(QJsonDocument::Compact),
            PhotoInterface::address(), para_);
    }
}
