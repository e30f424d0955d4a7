#pragma once

#include "ServiceBase.h"

#include <QVariantMap>

// Registers an uploaded video of a site game with the mobile-game site (MD5-signed). Unlike the
// other services the delegate is told of every answer, JSON or not; code is 0 only when the site
// accepted the registration and stays -1 when the answer could not be read.
class SyncToPlavoryService : public ServiceBase {
    Q_OBJECT
public:
    // para: the upload task's parameters, carrying the upload answer's "id".
    explicit SyncToPlavoryService(const QVariantMap& para, QObject* parent = nullptr);

    // MD5 of bid, the site's secret, sid, aid and appid, each in its text form.
    static QString sign(const QVariantMap& para);

protected:
    void requestFinished(const QByteArray& body) override;
};
