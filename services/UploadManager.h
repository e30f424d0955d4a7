#pragma once

#include "DelegatePointer.h"
#include "UploadManagerDelegate.h"
#include "UploadTaskModel.h"

#include <QList>
#include <QObject>
#include <QVariantMap>

#include <memory>

class NetworkStatusMonitor;
class Store;
class UploadOperationQueue;

// The queued upload engine, an alternative to UploadManagerNoQueue that nothing in the application
// uses. Every upload becomes a paused operation on one queue; the Wi-Fi policy is applied by
// resuming operations rather than by choosing the next task. The queue runs one operation at a
// time. Lives on the main thread.
class UploadManager : public QObject {
    Q_OBJECT
public:
    using ModelPointer = std::shared_ptr<UploadTaskModel>;

    // reachability: not owned; each report stores the status and reloads the user's tasks.
    UploadManager(NetworkStatusMonitor* reachability, Store& store, QObject* parent = nullptr);

    static UploadManager& shareManager();

    const QList<ModelPointer>& taskModelArray() const { return taskModelArray_; }
    UploadManagerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(UploadManagerDelegate* delegate) { delegate_.reset(delegate); }
    quint8 networkStatus() const { return networkStatus_; }
    NetworkStatusMonitor* reachability() const { return reachability_; }
    UploadOperationQueue* httpClientQueue() const { return queue_; }
    qint64 maxUploadTaskCount() const { return maxUploadTaskCount_; }

    void initLocalUploadTask();
    void newUploadTaskForVideo(const QString& filePath, const QString& title, const QByteArray& metadata,
                               const QString& url, const QVariantMap& para);
    void newUploadTaskForVideo(const QString& filePath, bool onlyViaWiFi, const QString& title,
                               const QByteArray& metadata, const QString& url, const QVariantMap& para);
    // Picture uploads are not handled by this engine.
    void newUploadTaskForPhoto() {}
    void AddUploadTaskToUploadQueue(const ModelPointer& model, bool uploadNow);
    void nextUploadOperation();
    void cancelUploadTask(const ModelPointer& model);
    void restartUploadTask(const ModelPointer& model);

private:
    void reachabilityChanged(quint8 status);
    void operationSucceeded(const ModelPointer& model, const QByteArray& answer);
    void operationFailed(const ModelPointer& model, const QString& error);

    Store& store_;
    NetworkStatusMonitor* reachability_;
    UploadOperationQueue* queue_;
    QList<ModelPointer> taskModelArray_;
    DelegatePointer<UploadManagerDelegate> delegate_;
    quint8 networkStatus_ = 0;
    qint64 maxUploadTaskCount_ = 1;
};
