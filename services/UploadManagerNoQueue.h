#pragma once

#include "DelegatePointer.h"
#include "UploadFailure.h"
#include "UploadManagerNoQueueDelegate.h"
#include "UploadTask.h"
#include "UploadTaskModel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <memory>
#include <optional>

class NetworkStatusMonitor;
class UploadTransfer;
class Store;
class UploadTaskRegistration;

// The application's upload engine. It keeps the signed-in user's uploads as stored UploadTask rows
// and as models in one ordered list, and sends one at a time as a multipart POST (parts "metadata"
// and "file", the file streamed from disk), honouring each task's Wi-Fi-only choice. A video of a
// mobile-game-site game is registered with the site after its upload. A task that fails stays
// stored and waits for the user to restart it; at the next reload it is sent again by itself or
// waits on, as UploadResendRule says. Lives on the main thread.
class UploadManagerNoQueue : public QObject {
    Q_OBJECT
public:
    using ModelPointer = std::shared_ptr<UploadTaskModel>;

    // reachability: not owned; its reports drive the Wi-Fi policy. Monitoring starts here.
    UploadManagerNoQueue(NetworkStatusMonitor* reachability, Store& store, QObject* parent = nullptr);
    // A running upload is dropped; its task stays stored and comes back at the next reload.
    ~UploadManagerNoQueue() override;

    // The application's engine, on the system's network status and the default store, created on
    // first use. setShareManager replaces it (not owned; nullptr goes back to the built-in one).
    static UploadManagerNoQueue& shareManager();
    static void setShareManager(UploadManagerNoQueue* manager);
    // Deletes the built-in engine (a running upload is dropped and its thread ended), so that it
    // goes before the network objects it sends through.
    static void releaseShareManager();

    const QList<ModelPointer>& taskModelArray() const { return taskModelArray_; }
    UploadManagerNoQueueDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(UploadManagerNoQueueDelegate* delegate) { delegate_.reset(delegate); }
    quint8 networkStatus() const { return networkStatus_; }
    NetworkStatusMonitor* reachability() const { return reachability_; }
    // An upload or a registration is running.
    bool isBusy() const { return current_.has_value(); }

    // Lists the signed-in user's stored tasks (those not listed yet) as waiting and starts sending.
    virtual void initLocalUploadTask();
    // filePath: the re-encoded video; the package sent is filePath + ".zip".
    virtual void newUploadTaskForVideo(const QString& filePath, bool onlyViaWiFi, const QString& title,
                                       const QByteArray& metadata, const QString& url, const QVariantMap& para);
    // filePath: the picture's zip package.
    virtual void newUploadTaskForPhoto(const QString& filePath, bool onlyViaWiFi, qint64 albumId,
                                       const QByteArray& metadata, const QString& url, const QVariantMap& para);
    // Deletes the task's files and row and stops its upload.
    virtual void cancelUploadTask(const ModelPointer& model);
    // Stops the running upload and empties the list; rows and files stay (log-out).
    virtual void cancelAllUploadTask();
    virtual void restartUploadTask(const ModelPointer& model);
    // A picture's package lies inside its folder: tasks whose package was under oldFolder follow
    // the folder to newFolder, in memory and in the store.
    void pictureFolderRenamed(const QString& oldFolder, const QString& newFolder);

    void startNextUploadTask();
    void addNewUploadTask(const ModelPointer& model);
    void uploadSucceed(const std::shared_ptr<UploadTask>& task, const QByteArray& data);

    // The published video's file name for a title: one path segment ending in ".mp4".
    static QString publishedVideoName(const QString& title, const QString& workFile);

private:
    struct Running {
        ModelPointer model;
        QPointer<UploadTransfer> transfer;
        UploadTaskRegistration* registration = nullptr;
    };

    void reachabilityChanged(quint8 status);
    bool isEligible(const UploadTaskModel& model) const;
    void appendModel(std::shared_ptr<UploadTask> task);
    void createTask(UploadTask&& task);
    void transferProgress(UploadTransfer* transfer, qint64 written, qint64 expected);
    void transferFinished(UploadTransfer* transfer);
    void fileAccepted(const ModelPointer& model, const QJsonObject& answer, const QByteArray& data);
    void registerTask(const ModelPointer& model, const QByteArray& data);
    void uploadRefused(const ModelPointer& model, int code, const QJsonObject& answer);
    void uploadFailed(const ModelPointer& model, UploadFailure::Kind failure, const QString& detail);
    void markFailed(const ModelPointer& model, const QString& text);
    void stopRunning(const ModelPointer& model);
    void finishVideo(const UploadTask& task);
    void finishPicture(const UploadTask& task);
    ModelPointer modelForTask(const std::shared_ptr<UploadTask>& task) const;
    bool contains(const ModelPointer& model) const { return taskModelArray_.contains(model); }
    static bool isFileAccepted(const UploadTask& task);

    Store& store_;
    NetworkStatusMonitor* reachability_;
    QList<ModelPointer> taskModelArray_;
    DelegatePointer<UploadManagerNoQueueDelegate> delegate_;
    quint8 networkStatus_ = 0;
    std::optional<Running> current_;
};
