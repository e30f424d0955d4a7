#pragma once

#include "GuardedDelegate.h"
#include "UploadTaskModel.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The owner of the upload list on screen. Every operation is optional.
class UploadManagerNoQueueDelegate : public GuardedDelegate {
public:
    virtual void networkReachabilityDidChanged(int status) {}
    virtual void uploadTaskProgress(const std::shared_ptr<UploadTaskModel>& model, qint64 bytesWritten,
                                    qint64 bytesExpectedToWrite) {}
    virtual void uploadTaskCompletion(const std::shared_ptr<UploadTaskModel>& model, const QByteArray& responseObject) {}
    // errorMsg is null when the server gave no reason to show.
    virtual void uploadTaskFailure(const std::shared_ptr<UploadTaskModel>& model, const QString& errorMsg) {}
};
