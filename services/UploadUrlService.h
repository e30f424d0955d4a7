#pragma once

#include "ServiceBase.h"

#include <QVariantMap>

// Registers a video upload with the web API ("action=enroll") and receives the address the
// package is posted to (url) and its identifiers (aid, sid). A code-0 answer without an address
// reads as a refusal (code -1).
class UploadUrlService : public ServiceBase {
    Q_OBJECT
public:
    // para: "title", "introduce", "tag", "gameName", "gameId", "totalTime" and "videoFiel" (the
    // re-encoded video, whose size is sent).
    explicit UploadUrlService(const QVariantMap& para, QObject* parent = nullptr);

    QString videoFiel() const { return videoFiel_; }
    QVariantMap paramete() const { return paramete_; }
    QString appid() const { return appid_; }
    void setAppid(const QString& appid) { appid_ = appid; }
    QString aid() const { return aid_; }
    QString sid() const { return sid_; }
    QString url() const { return url_; }

protected:
    void requestFinished(const QByteArray& body) override;

private:
    QString videoFiel_;
    QVariantMap paramete_;
    QString appid_;
    QString aid_;
    QString sid_;
    QString url_;
};
