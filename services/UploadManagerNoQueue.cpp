/*
 * Sends upload tasks one at a time and settles each. current_ holds the single running model with
 * its transfer or its registration. startNextUploadTask picks the first Waiting model the network
 * allows, and addNewUploadTask sends it. transferFinished reads the answer's code and routes it to
 * uploadRefused, uploadFailed or fileAccepted. fileAccepted registers a task whose needToSync is 1
 * and finishes the others. Every end clears current_ and starts the next task. UploadResendRule
 * records in the store what became of each package, which decides whether a task read back later
 * goes out by itself.
 */
#include "UploadManagerNoQueue.h"

#include "AppGlobalVar.h"
#include "GlobalFunction.h"
#include "NetworkStatusMonitor.h"
#include "NotificationCenter.h"
#include "PictureUploadStatus.h"
#include "Store.h"
#include "SystemNetworkStatus.h"
#include "UploadAnswer.h"
#include "UploadFailure.h"
#include "UploadRequest.h"
#include "UploadResendRule.h"
#include "UploadTaskRegistration.h"
#include "UploadTransfer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>
#include <climits>

Q_LOGGING_CATEGORY(lcUploadProgress, "vantelor.upload.progress", QtInfoMsg)

namespace {

// Set by setShareManager; while it is non-null, shareManager returns it instead of the built-in
// manager.
UploadManagerNoQueue* replacement = nullptr;

QPointer<UploadManagerNoQueue>& builtInManager()
{
    // Null until shareManager first builds the manager, and again after releaseShareManager
    // deletes it, so the next call builds a fresh one.
    static QPointer<UploadManagerNoQueue> manager;
    return manager;
}

// The folder two levels above a package: the work's own folder (the package lies in its
// "tempForUpload").
QString folderAbovePackage(const QString& filePath)
{
    // For example, /w/work/tempForUpload/a.mp4 gives /w/work.
    return QFileInfo(QFileInfo(filePath).absolutePath()).absolutePath();
}

// Moves a file, copying across file systems; the source stays when the move cannot be made.
bool moveFile(const QString& from, const QString& to)
{
    // QFile::rename fails across file systems and when the target exists. QFile::copy does not
    // overwrite either, so an existing target makes the whole move fail.
    if (QFile::rename(from, to))
        return true;
    if (!QFile::copy(from, to))
        return false;
    QFile::remove(from);
    return true;
}

} // namespace

UploadManagerNoQueue::UploadManagerNoQueue(NetworkStatusMonitor* reachability, Store& store, QObject* parent)
    : QObject(parent)
    , store_(store)
    , reachability_(reachability)
{
    connect(reachability_, &NetworkStatusMonitor::statusChanged, this, &UploadManagerNoQueue::reachabilityChanged,
            Qt::QueuedConnection);
    // Started after the queued connection exists, so every report reaches reachabilityChanged
    // through the event loop.
    reachability_->startMonitoring();
}

UploadManagerNoQueue::~UploadManagerNoQueue()
{
    // A running transfer is aborted without telling the delegate.
    if (current_)
        stopRunning(current_->model);
}

UploadManagerNoQueue& UploadManagerNoQueue::shareManager()
{
    if (replacement)
        return *replacement;
    QPointer<UploadManagerNoQueue>& manager = builtInManager();
    if (!manager) {
        // The monitor is made without a parent, then handed to the manager, so it is deleted with
        // it. The manager itself is a child of the application object.
        auto* monitor = new SystemNetworkStatus;
        manager = new UploadManagerNoQueue(monitor, Store::defaultStore(), QCoreApplication::instance());
        monitor->setParent(manager);
    }
    return *manager;
}

void UploadManagerNoQueue::releaseShareManager()
{
    // Deleting the target makes the QPointer null, and the destructor stops any running upload.
    delete builtInManager().data();
}

void UploadManagerNoQueue::setShareManager(UploadManagerNoQueue* manager)
{
    replacement = manager;
}

// Reachability report. A report of no network does not end a running upload: it ends by itself,
// and only then may the next one start.
void UploadManagerNoQueue::reachabilityChanged(quint8 status)
{
    networkStatus_ = status;
    if (status != NetworkStatusMonitor::NotReachable)
        startNextUploadTask();
    // The delegate is told after the next task, if any, has been started.
    if (UploadManagerNoQueueDelegate* delegate = delegate_.get())
        delegate->networkReachabilityDidChanged(status);
}

void UploadManagerNoQueue::initLocalUploadTask()
{
    for (UploadTask& task : UploadTask::findAllForUser(AppGlobalVar::sharedAppGlobalVar().bid(), store_)) {
        // Matched by objectId, so calling again lists no task twice and adds only those not yet
        // listed.
        const bool listed = std::any_of(taskModelArray_.cbegin(), taskModelArray_.cend(), [&](const ModelPointer& m) {
            return m->task()->objectId() == task.objectId();
        });
        if (!listed)
            appendModel(std::make_shared<UploadTask>(std::move(task)));
    }
    startNextUploadTask();
}

void UploadManagerNoQueue::newUploadTaskForVideo(const QString& filePath, bool onlyViaWiFi, const QString& title,
                                                 const QByteArray& metadata, const QString& url, const QVariantMap& para)
{
    UploadTask task;
    // Read from the parameters as text, so " 1" gives 1. A missing or non-numeric value gives 0,
    // and the task is then never registered.
    task.setNeedToSync(para.value(QStringLiteral("needToSync")).toString().trimmed().toLongLong());
    task.setFilePath(filePath);
    task.setFileType(1);
    task.setVideoTitle(title);
    task.setUserBID(AppGlobalVar::sharedAppGlobalVar().bid());
    task.setUploadURL(url);
    task.setMetadata(metadata);
    task.setUploadOnlyWiFi(onlyViaWiFi);
    task.setParaDict(para);
    createTask(std::move(task));
}

void UploadManagerNoQueue::newUploadTaskForPhoto(const QString& filePath, bool onlyViaWiFi, qint64 albumId,
                                                 const QByteArray& metadata, const QString& url, const QVariantMap& para)
{
    UploadTask task;
    // fileType 0 marks a picture, 1 a video. Pictures are never registered with the mobile-game
    // site.
    task.setNeedToSync(0);
    task.setFilePath(filePath);
    task.setFileType(0);
    task.setPhotoAlbumId(albumId);
    task.setUserBID(AppGlobalVar::sharedAppGlobalVar().bid());
    task.setUploadURL(url);
    task.setMetadata(metadata);
    task.setUploadOnlyWiFi(onlyViaWiFi);
    task.setParaDict(para);
    createTask(std::move(task));
}

void UploadManagerNoQueue::createTask(UploadTask&& task)
{
    // A task that could not be stored is still listed and sent in this run, but findAllForUser
    // will not find it at the next start.
    if (!task.saveNumbered(store_))
        qWarning() << "upload task could not be stored:" << task.filePath();
    appendModel(std::make_shared<UploadTask>(std::move(task)));
    startNextUploadTask();
}

// A task whose package may be stored on the server already, or that the server refused too often,
// is listed as failed and sent again only when the user asks (UploadResendRule).
void UploadManagerNoQueue::appendModel(std::shared_ptr<UploadTask> task)
{
    auto model = std::make_shared<UploadTaskModel>(std::move(task));
    const UploadTask& stored = *model->task();
    if (UploadResendRule::sendsByItself(stored)) {
        model->setStatus(UploadTaskModel::Waiting);
    } else {
        model->setStatus(UploadTaskModel::Failed);
        model->setFailureText(UploadResendRule::failureText(stored));
        qInfo().noquote() << QStringLiteral("%1 waits for the user: %2")
                                 .arg(UploadRequest::packagePath(stored), model->failureText());
    }
    taskModelArray_.append(model);
}

bool UploadManagerNoQueue::isEligible(const UploadTaskModel& model) const
{
    if (model.status() != UploadTaskModel::Waiting)
        return false;
    // A task with no stored Wi-Fi setting counts as not Wi-Fi-only.
    if (model.task()->uploadOnlyWiFi().value_or(false))
        return networkStatus_ == NetworkStatusMonitor::ReachableViaWiFi;
    return networkStatus_ != NetworkStatusMonitor::NotReachable;
}

void UploadManagerNoQueue::startNextUploadTask()
{
    if (isBusy())
        return;
    // The earliest listed eligible model starts. A Wi-Fi-only task off Wi-Fi is skipped, not
    // waited for, so a later task may go first.
    for (const ModelPointer& model : std::as_const(taskModelArray_)) {
        if (!isEligible(*model))
            continue;
        // Marked before sending, so isEligible will not pick this model again while it runs.
        model->setStatus(UploadTaskModel::Uploading);
        addNewUploadTask(model);
        return;
    }
}

void UploadManagerNoQueue::addNewUploadTask(const ModelPointer& model)
{
    const UploadTask& task = *model->task();
    if (isFileAccepted(task)) {
        // The server already has the file: only its registration is outstanding.
        registerTask(model, QByteArray());
        return;
    }
    UploadTransfer* transfer = UploadRequest::send(task, this);
    // current_ holds the model with neither a transfer nor a registration. The queued check drops
    // the report if a cancel or stop came in between.
    if (!transfer) {
        // Reported from the event loop, like any other failure of a request.
        current_ = Running{model, nullptr, nullptr};
        QMetaObject::invokeMethod(this, [this, model, path = UploadRequest::packagePath(task)] {
            if (current_ && current_->model == model && !current_->transfer && !current_->registration)
                uploadFailed(model, UploadFailure::UnreadablePackage, QStringLiteral("cannot read %1").arg(path));
        }, Qt::QueuedConnection);
        return;
    }
    // Both lambdas pass the transfer on, so that handlers can tell a stale transfer from the
    // running one.
    connect(transfer, &UploadTransfer::uploadProgress, this,
            [this, transfer](qint64 written, qint64 expected) { transferProgress(transfer, written, expected); });
    connect(transfer, &UploadTransfer::finished, this, [this, transfer] { transferFinished(transfer); });
    current_ = Running{model, transfer, nullptr};
}

void UploadManagerNoQueue::transferProgress(UploadTransfer* transfer, qint64 written, qint64 expected)
{
    // Reports from a stopped or replaced transfer are dropped. So are reports with no known size,
    // which would divide by zero.
    if (!current_ || current_->transfer != transfer || expected <= 0)
        return;
    qCDebug(lcUploadProgress, "Sent %lld of %lld bytes", written, expected);
    const ModelPointer model = current_->model;
    const float fraction = float(written) / float(expected);
    if (contains(model))
        model->setUploadProgress(fraction);
    if (written == expected)
        UploadResendRule::noteWholeBodySent(*model->task(), store_);
    // Reports above 99% are left out but the last: the list shows the answer awaited from then on.
    if (fraction <= 0.99f || written == expected) {
        if (UploadManagerNoQueueDelegate* delegate = delegate_.get())
            delegate->uploadTaskProgress(model, written, expected);
    }
}

void UploadManagerNoQueue::transferFinished(UploadTransfer* transfer)
{
    // Deleted later in every case, even a stale transfer whose finished signal still arrived.
    transfer->deleteLater();
    if (!current_ || current_->transfer != transfer)
        return;
    const ModelPointer model = current_->model;
    // Cleared before any outcome, so the startNextUploadTask inside each handler can start the
    // next task.
    current_.reset();

    // Once the whole package went out, only an answer that tells what became of it settles the
    // task: any other end may leave the package stored, and only the user sends it again.
    if (transfer->hasError()) {
        uploadFailed(model, transfer->failure(), transfer->errorString());
        return;
    }
    const QByteArray data = transfer->answer();
    const UploadAnswer read = UploadAnswer::read(data);
    const std::optional<qint64> code = read.code();
    // Bytes that are not JSON, or JSON without a readable code, fail as UnreadableAnswer; only the
    // first 200 bytes are logged.
    if (!code) {
        uploadFailed(model, UploadFailure::UnreadableAnswer,
                     QStringLiteral("upload answer without a code: %1").arg(QString::fromUtf8(data.left(200))));
        return;
    }
    // Recorded only for an answer with a code, since only such an answer tells what became of the
    // package.
    UploadResendRule::noteAnswerRead(*model->task(), store_);
    const QJsonObject answer = read.object();
    if (*code != 0) {
        // A code beyond int is clamped, so 5000000000 becomes 2147483647.
        uploadRefused(model, int(std::clamp<qint64>(*code, INT_MIN, INT_MAX)), answer);
        return;
    }
    // A model cancelled while its answer was awaited is no longer listed, so the server's
    // acceptance is only logged.
    if (!contains(model)) {
        qInfo() << "upload succed, but the task no found!!!";
        startNextUploadTask();
        return;
    }
    fileAccepted(model, answer, data);
}

void UploadManagerNoQueue::fileAccepted(const ModelPointer& model, const QJsonObject& answer, const QByteArray& data)
{
    UploadTask& task = *model->task();
    // The server's id is stored with the parameters. After a failed registration or a restart,
    // isFileAccepted then sees the file as taken, and only the registration goes out again.
    if (answer.contains(QStringLiteral("id"))) {
        QVariantMap para = task.getParaDict().value_or(QVariantMap());
        para.insert(QStringLiteral("id"), answer.value(QStringLiteral("id")).toVariant());
        task.setParaDict(para);
        task.save(store_);
    }
    if (task.needToSync() == 1) {
        qInfo() << "上传手机游戏，须同步";
        registerTask(model, data);
    } else {
        qInfo() << "上传非手机游戏，无须同步";
        uploadSucceed(model->task(), data);
    }
}

void UploadManagerNoQueue::registerTask(const ModelPointer& model, const QByteArray& data)
{
    // Each callback first checks that this registration is still the running one, so a late answer
    // from a stopped registration changes nothing.
    auto* registration = new UploadTaskRegistration(model->task(), this);
    current_ = Running{model, nullptr, registration};
    registration->SyncToPlavoryWithSuccess(
        [this, registration, data](const std::shared_ptr<UploadTask>& task) {
            if (!current_ || current_->registration != registration)
                return;
            uploadSucceed(task, data);
        },
        [this, registration, model](const std::shared_ptr<UploadTask>&) {
            if (!current_ || current_->registration != registration)
                return;
            uploadFailed(model, UploadFailure::Registration,
                         QStringLiteral("registration with the mobile-game site failed"));
        });
}

// The delegate hears only of a missing album; the row shows the refusal either way.
void UploadManagerNoQueue::uploadRefused(const ModelPointer& model, int code, const QJsonObject& answer)
{
    // Only a picture answered with code -1 counts as a missing album. Any other nonzero code, such
    // as 6, is a plain refusal, and the delegate gets an empty message.
    const bool missingAlbum = code == -1 && model->task()->fileType() == 0;
    const QString message = missingAlbum ? QStringLiteral("相册不存在，上传失败") : QString();
    UploadResendRule::noteFailure(*model->task(), missingAlbum ? UploadFailure::MissingAlbum : UploadFailure::Refused,
                                  store_);
    markFailed(model, UploadResendRule::failureText(*model->task()));
    startNextUploadTask();
    if (code == 6)
        qInfo().noquote() << QStringLiteral("msg : %1").arg(answer.value(QStringLiteral("msg")).toString());
    if (UploadManagerNoQueueDelegate* delegate = delegate_.get())
        delegate->uploadTaskFailure(model, message);
}

// The row shows the failure at once, and after a restart; the detail goes to the log only.
void UploadManagerNoQueue::uploadFailed(const ModelPointer& model, UploadFailure::Kind failure, const QString& detail)
{
    qInfo().noquote() << detail;
    // Recorded first, so failureText reflects this failure, and a row read back later shows the
    // same.
    UploadResendRule::noteFailure(*model->task(), failure, store_);
    const QString text = UploadResendRule::failureText(*model->task());
    markFailed(model, text);
    startNextUploadTask();
    if (UploadManagerNoQueueDelegate* delegate = delegate_.get())
        delegate->uploadTaskFailure(model, text);
}

void UploadManagerNoQueue::markFailed(const ModelPointer& model, const QString& text)
{
    // Stops the work only if this model is the one running. Marking the row needs the model still
    // listed.
    if (current_ && current_->model == model)
        stopRunning(model);
    if (contains(model)) {
        model->setStatus(UploadTaskModel::Failed);
        model->setFailureText(text);
    }
}

void UploadManagerNoQueue::uploadSucceed(const std::shared_ptr<UploadTask>& task, const QByteArray& data)
{
    qInfo() << "succeed";
    // Compared by task, because a registration's callback passes the task, not the model. The next
    // task starts before the file is moved and the record deleted.
    if (current_ && current_->model->task() == task)
        stopRunning(current_->model);
    startNextUploadTask();

    if (task->fileType() == 1)
        finishVideo(*task);
    else
        finishPicture(*task);
    // The stored record is deleted for every finished task, so it is not loaded again.
    task->deleteEntity(store_);

    // A model cancelled meanwhile is not found, so the delegate hears nothing of its completion.
    if (const ModelPointer model = modelForTask(task)) {
        taskModelArray_.removeOne(model);
        if (UploadManagerNoQueueDelegate* delegate = delegate_.get())
            delegate->uploadTaskCompletion(model, data);
    }
}

void UploadManagerNoQueue::finishVideo(const UploadTask& task)
{
    const QString folder = folderAbovePackage(task.filePath());
    const QString destination = GlobalFunction::sharedGlobalFunction().renameForPath(
        QDir(folder).filePath(publishedVideoName(task.videoTitle(), task.filePath())));
    // A zip beside the package is removed whether or not the move then succeeds.
    QFile::remove(task.filePath() + QStringLiteral(".zip"));
    if (!moveFile(task.filePath(), destination))
        qWarning().noquote() << QStringLiteral("error: cannot move %1 to %2").arg(task.filePath(), destination);
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("Complete Upload Video"));
}

void UploadManagerNoQueue::finishPicture(const UploadTask& task)
{
    // For example, /w/album/tempForUpload/p.jpg.zip gives /w/album/p.jpg, whose upload mark is
    // set.
    const QString picturePath =
        QDir(folderAbovePackage(task.filePath())).filePath(QFileInfo(task.filePath()).completeBaseName());
    if (std::optional<PictureUploadStatus> mark = PictureUploadStatus::find(picturePath, task.userBID(), store_)) {
        mark->setDidUploaded(true);
        mark->save(store_);
    }
    QFile::remove(task.filePath());
}

void UploadManagerNoQueue::pictureFolderRenamed(const QString& oldFolder, const QString& newFolder)
{
    // Prefixes end with a slash, so /a/b does not match /a/bc/x.jpg. Renaming /a/b to /a/c turns
    // /a/b/t/x.jpg into /a/c/t/x.jpg.
    const QString prefix = QDir::cleanPath(oldFolder) + QLatin1Char('/');
    const QString replacement = QDir::cleanPath(newFolder) + QLatin1Char('/');
    store_.transaction([&] {
        for (const ModelPointer& model : std::as_const(taskModelArray_)) {
            const std::shared_ptr<UploadTask>& task = model->task();
            if (task->fileType() != 0 || !task->filePath().startsWith(prefix))
                continue;
            task->setFilePath(replacement + task->filePath().mid(prefix.size()));
            // Only tasks already in the store are saved; the first failed save returns false from
            // the transaction at once.
            if (task->isInserted() && !task->save(store_))
                return false;
        }
        return true;
    });
}

void UploadManagerNoQueue::cancelUploadTask(const ModelPointer& model)
{
    if (!model)
        return;
    UploadTask& task = *model->task();
    // The package, its zip and its record all go before anything is stopped, so the task is not
    // read back later.
    QFile::remove(task.filePath());
    QFile::remove(task.filePath() + QStringLiteral(".zip"));
    task.deleteEntity(store_);
    if (current_ && current_->model == model)
        stopRunning(model);
    taskModelArray_.removeOne(model);
    startNextUploadTask();
}

void UploadManagerNoQueue::cancelAllUploadTask()
{
    // Empties the list in one step, and only the running task is stopped. Stored records and files
    // stay, so initLocalUploadTask can list them again.
    const QList<ModelPointer> models = std::exchange(taskModelArray_, {});
    for (const ModelPointer& model : models) {
        qInfo().noquote() << QStringLiteral("image path : %1").arg(model->task()->filePath());
        if (current_ && current_->model == model)
            stopRunning(model);
    }
}

// The user asks for the task again, also for a package the server may already hold.
void UploadManagerNoQueue::restartUploadTask(const ModelPointer& model)
{
    // Progress goes back to 0, and the restart is recorded so UploadResendRule lets the task go
    // out again. An unlisted model only triggers a new pick.
    if (contains(model)) {
        model->setStatus(UploadTaskModel::Waiting);
        model->setUploadProgress(0);
        model->setFailureText({});
        UploadResendRule::noteUserRestart(*model->task(), store_);
    }
    startNextUploadTask();
}

// Ends what is running for the model, without reporting anything.
void UploadManagerNoQueue::stopRunning(const ModelPointer& model)
{
    if (!current_ || current_->model != model)
        return;
    // Copied and cleared before the abort, and the transfer is disconnected, so nothing the abort
    // raises reaches this manager's handlers.
    const Running running = *current_;
    current_.reset();
    if (UploadTransfer* transfer = running.transfer) {
        transfer->disconnect(this);
        transfer->abort();
        transfer->deleteLater();
    }
    if (running.registration)
        running.registration->deleteLater();
}

UploadManagerNoQueue::ModelPointer UploadManagerNoQueue::modelForTask(const std::shared_ptr<UploadTask>& task) const
{
    for (const ModelPointer& model : taskModelArray_)
        if (model->task() == task)
            return model;
    return nullptr;
}

bool UploadManagerNoQueue::isFileAccepted(const UploadTask& task)
{
    // Holds for a video with needToSync 1 whose parameters keep the id from an earlier accepted
    // upload.
    return task.fileType() == 1 && task.needToSync() == 1
           && task.getParaDict().value_or(QVariantMap()).contains(QStringLiteral("id"));
}

QString UploadManagerNoQueue::publishedVideoName(const QString& title, const QString& workFile)
{
    QString name = title;
    // For example, the title "../a/b" becomes ".._a_b", then "_a_b" once the leading dots go, and
    // "_a_b.mp4" is returned. A blank title takes the work file's base name instead, so
    // /w/t/clip.mp4 gives "clip.mp4".
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QChar(0), QLatin1Char('_'));
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.trimmed().isEmpty())
        name = QFileInfo(workFile).completeBaseName();
    return name + QStringLiteral(".mp4");
}
