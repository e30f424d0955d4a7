#pragma once

#include "ServiceBase.h"

#include <QVariantMap>

// Asks the mobile-game site for a share link of an uploaded video. code 0 gives shareUrl.
class ShareUrlService : public ServiceBase {
    Q_OBJECT
public:
    // para: "aid" of the uploaded video.
    explicit ShareUrlService(const QVariantMap& para, QObject* parent = nullptr);

    QString shareUrl() const { return shareUrl_; }

protected:
    void requestFinished(const QByteArray& body) override;

private:
    QString shareUrl_;
};
