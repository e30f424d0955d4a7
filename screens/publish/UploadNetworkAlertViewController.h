#pragma once

#include "PictureUploadPromptHandoff.h"
#include "UploadNetworkAlertHandoff.h"
#include "UploadTaskModel.h"
#include "ViewController.h"

#include <QByteArray>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <functional>
#include <memory>

// Asks, before an upload starts away from Wi-Fi, whether to send it now or to wait for Wi-Fi,
// showing the network kind and about how much data the upload takes. fileType tells the callers
// apart: 1 a new video, 0 new pictures, 2 an existing task sent again.
class UploadNetworkAlertViewController : public ViewController,
                                         public PictureUploadPromptHandoff,
                                         public UploadNetworkAlertHandoff {
    Q_OBJECT
public:
    UploadNetworkAlertViewController();

    qint64 fileType() const { return fileType_; }
    void setFileType(qint64 type) override { fileType_ = type; }
    void setFileType(int type) override { fileType_ = type; }
    quint64 uploadFileSize() const { return uploadFileSize_; }
    void setUploadFileSize(quint64 size) override { uploadFileSize_ = size; }
    void setUploadFileSize(qint64 size) override { uploadFileSize_ = quint64(std::max<qint64>(size, 0)); }
    // A new video: the re-encoded file (the package sent is filePath + ".zip") and its upload.
    void setFilePath(const QString& path) { filePath_ = path; }
    void setVideoTitle(const QString& title) { videoTitle_ = title; }
    void setMetadata(const QByteArray& metadata) { metadata_ = metadata; }
    void setUploadURL(const QString& url) { uploadURL_ = url; }
    void setPara(const QVariantMap& para) { para_ = para; }
    // New pictures.
    void setPictureSelectForUpload(const QStringList& paths) override { pictureSelectForUpload_ = paths; }
    void setPhotoUploadAlbumId(const QString& albumId) override { photoUploadAlbumId_ = albumId; }
    // A task sent again, and what to run after it was restarted.
    void setUploadTaskModel(std::shared_ptr<UploadTaskModel> model) override { uploadTaskModel_ = std::move(model); }
    void setCallBackHandler(std::function<void()> handler) override { callBackHandler_ = std::move(handler); }

    // "%.1fM" of the whole KiB / 1024 from 1 MiB on, else "%dK" of the whole KiB.
    static QString fixFileSizeUnit(quint64 bytes);

    void uploadButtonAction();
    void uploadViaWiFiButtonAction();
    void uploadAllPicturesOnlyViaWiFi(bool onlyViaWiFi);
    void back();

    QLabel* networkStatusLabel() const { return networkStatusLabel_; }
    QLabel* costFlowLabel() const { return costFlowLabel_; }

protected:
    void viewDidLoad() override;

private:
    void choose(bool onlyViaWiFi);

    qint64 fileType_ = 0;
    quint64 uploadFileSize_ = 0;
    QString filePath_;
    QString videoTitle_;
    QByteArray metadata_;
    QString uploadURL_;
    QVariantMap para_;
    QStringList pictureSelectForUpload_;
    QString photoUploadAlbumId_;
    std::shared_ptr<UploadTaskModel> uploadTaskModel_;
    std::function<void()> callBackHandler_;

    QWidget* header_ = nullptr;
    QWidget* content_ = nullptr;
    QPointer<QLabel> networkStatusLabel_;
    QPointer<QLabel> costFlowLabel_;
};
