/*
 * Runs video uploads as operations on one UploadOperationQueue, each operation holding a task
 * model. Tasks come from the store at a reachability report while the list is empty, or from
 * newUploadTaskForVideo. Each is listed in taskModelArray_ and queued paused. It is resumed at
 * once if the queue is idle, or later by nextUploadOperation. The progress, success and failure
 * signals update the model, record the send state through UploadResendRule and pass the outcome to
 * the delegate.
 */
#include "UploadManager.h"

#include "AppGlobalVar.h"
#include "NetworkStatusMonitor.h"
#include "NotificationCenter.h"
#include "Store.h"
#include "SystemNetworkStatus.h"
#include "UploadOperation.h"
#include "UploadOperationQueue.h"
#include "UploadResendRule.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

UploadManager::UploadManager(NetworkStatusMonitor* reachability, Store& store, QObject* parent)
    : QObject(parent)
    , store_(store)
    , reachability_(reachability)
    , queue_(new UploadOperationQueue(this))
{
    queue_->setMaxConcurrentOperationCount(maxUploadTaskCount_);
    // Queued, so each report is handled from the event loop; monitoring starts only once this
    // connection exists.
    connect(reachability_, &NetworkStatusMonitor::statusChanged, this, &UploadManager::reachabilityChanged,
            Qt::QueuedConnection);
    reachability_->startMonitoring();
}

UploadManager& UploadManager::shareManager()
{
    // QPointer turns null if the manager is deleted, so the next call builds a new one. Both the
    // manager and its monitor are children of the application object.
    static QPointer<UploadManager> manager;
    if (!manager) {
        auto* monitor = new SystemNetworkStatus(QCoreApplication::instance());
        manager = new UploadManager(monitor, Store::defaultStore(), QCoreApplication::instance());
    }
    return *manager;
}

void UploadManager::reachabilityChanged(quint8 status)
{
    networkStatus_ = status;
    initLocalUploadTask();
}

void UploadManager::initLocalUploadTask()
{
    // Loads only while the list is empty, so once any task is listed, later reachability reports
    // just record the status.
    if (!taskModelArray_.isEmpty())
        return;
    for (UploadTask& task : UploadTask::findAllForUser(AppGlobalVar::sharedAppGlobalVar().bid(), store_)) {
        auto model = std::make_shared<UploadTaskModel>(std::make_shared<UploadTask>(std::move(task)));
        taskModelArray_.append(model);
        // A task UploadResendRule holds back is listed as failed, with its text, and gets no
        // operation. The rest are queued paused.
        if (!UploadResendRule::sendsByItself(*model->task())) {
            model->setStatus(UploadTaskModel::Failed);
            model->setFailureText(UploadResendRule::failureText(*model->task()));
            continue;
        }
        model->setStatus(UploadTaskModel::Waiting);
        AddUploadTaskToUploadQueue(model, false);
    }
    if (queue_->operationCount() > 0)
        nextUploadOperation();
}

void UploadManager::newUploadTaskForVideo(const QString& filePath, const QString& title, const QByteArray& metadata,
                                          const QString& url, const QVariantMap& para)
{
    newUploadTaskForVideo(filePath, false, title, metadata, url, para);
}

void UploadManager::newUploadTaskForVideo(const QString& filePath, bool onlyViaWiFi, const QString& title,
                                          const QByteArray& metadata, const QString& url, const QVariantMap& para)
{
    // Saved before it is listed, so findAllForUser can read it back at the next start even if it
    // never runs.
    auto task = std::make_shared<UploadTask>();
    task->setFilePath(filePath);
    task->setFileType(1);
    task->setVideoTitle(title);
    task->setUserBID(AppGlobalVar::sharedAppGlobalVar().bid());
    task->setUploadURL(url);
    task->setMetadata(metadata);
    task->setUploadOnlyWiFi(onlyViaWiFi);
    task->setParaDict(para);
    task->save(store_);
    auto model = std::make_shared<UploadTaskModel>(task);
    model->setStatus(UploadTaskModel::Waiting);
    taskModelArray_.append(model);
    AddUploadTaskToUploadQueue(model, true);
}

void UploadManager::AddUploadTaskToUploadQueue(const ModelPointer& model, bool uploadNow)
{
    auto* operation = new UploadOperation(model);
    connect(operation, &UploadOperation::progress, this, [this, model](qint64 written, qint64 expected) {
        model->setStatus(UploadTaskModel::Uploading);
        // Once every byte is written, the send is recorded in the store. A later failure can then
        // be told apart from one where the package never went out whole.
        if (written == expected)
            UploadResendRule::noteWholeBodySent(*model->task(), store_);
        if (UploadManagerDelegate* delegate = delegate_.get())
            delegate->uploadTaskProgress(model, written, expected);
    });
    connect(operation, &UploadOperation::succeeded, this, [this, model](const QByteArray& answer) {
        UploadResendRule::noteAnswerRead(*model->task(), store_);
        operationSucceeded(model, answer);
    });
    connect(operation, &UploadOperation::failed, this, [this, model, operation] {
        UploadResendRule::noteFailure(*model->task(), operation->failure(), store_);
        operationFailed(model, UploadResendRule::failureText(*model->task()));
    });
    // Read before the operation is added, so the new one does not count. While another operation
    // executes, the new one stays paused until nextUploadOperation resumes it.
    const bool idle = !queue_->hasExecutingOperation();
    queue_->addOperation(operation); // operations start out paused
    if (uploadNow && idle)
        operation->resume();
}

void UploadManager::nextUploadOperation()
{
    if (networkStatus_ == NetworkStatusMonitor::NotReachable)
        return;
    qInfo().noquote() << QString::number(queue_->operationCount());
    // Resumes at most one operation, and only on Wi-Fi: the first one not finished or cancelled
    // whose task has a Wi-Fi setting stored.
    if (networkStatus_ != NetworkStatusMonitor::ReachableViaWiFi)
        return;
    for (UploadOperation* operation : queue_->operations()) {
        if (operation->isFinished() || operation->isCancelled())
            continue;
        if (operation->model()->task()->uploadOnlyWiFi().has_value()) {
            operation->resume();
            return;
        }
    }
}

void UploadManager::operationSucceeded(const ModelPointer& model, const QByteArray& answer)
{
    qInfo() << "setCompletionBlockWithSuccess" << QString::fromUtf8(answer);
    nextUploadOperation();
    taskModelArray_.removeOne(model);
    if (UploadManagerDelegate* delegate = delegate_.get())
        delegate->uploadTaskCompletion(model, answer);
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("Complete Upload Video"));
}

void UploadManager::operationFailed(const ModelPointer& model, const QString& error)
{
    qInfo() << "setCompletionBlockWithfailure" << error;
    // A cancelled model has already left the list, so only a listed model is marked. The delegate
    // hears of the failure either way.
    if (taskModelArray_.contains(model)) {
        model->setStatus(UploadTaskModel::Failed);
        model->setFailureText(error);
    }
    nextUploadOperation();
    if (UploadManagerDelegate* delegate = delegate_.get())
        delegate->uploadTaskFailure(model, error);
}

void UploadManager::cancelUploadTask(const ModelPointer& model)
{
    // Walks a copy of the queue's list, so cancelling does not iterate a list that may change
    // under it.
    for (UploadOperation* operation : QList<UploadOperation*>(queue_->operations()))
        if (operation->model() == model)
            operation->cancel();
    taskModelArray_.removeOne(model);
    // Once the last listed task is gone, every operation left on the queue is cancelled as well.
    if (taskModelArray_.isEmpty())
        queue_->cancelAllOperations();
}

void UploadManager::restartUploadTask(const ModelPointer& model)
{
    model->setStatus(UploadTaskModel::Waiting);
    model->setFailureText({});
    // The restart is recorded before a fresh operation is queued. uploadNow resumes it only if the
    // queue is idle.
    UploadResendRule::noteUserRestart(*model->task(), store_);
    AddUploadTaskToUploadQueue(model, true);
}
