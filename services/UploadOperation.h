#pragma once

#include "UploadFailure.h"
#include "UploadTaskModel.h"

#include <QObject>
#include <QPointer>

#include <memory>

class UploadTransfer;

// One queued upload of the queued engine: the task's multipart POST, prepared but not sent until
// its queue starts it. Created paused; resume() makes it ready to run.
class UploadOperation : public QObject {
    Q_OBJECT
public:
    explicit UploadOperation(std::shared_ptr<UploadTaskModel> model, QObject* parent = nullptr);
    ~UploadOperation() override;

    std::shared_ptr<UploadTaskModel> model() const { return model_; }

    void pause();
    void resume();
    void cancel();
    bool isPaused() const { return state_ == State::Paused; }
    bool isReady() const { return state_ == State::Ready; }
    bool isExecuting() const { return state_ == State::Executing; }
    bool isFinished() const { return state_ == State::Finished; }
    bool isCancelled() const { return cancelled_; }
    // Why the upload failed; None unless it did.
    UploadFailure::Kind failure() const { return failure_; }

    // Called by the queue.
    void start();

signals:
    void readyChanged();
    void progress(qint64 written, qint64 expected);
    // The answer carries a code.
    void succeeded(const QByteArray& answer);
    // failure() says why; the detail is logged.
    void failed();
    void finished();

private:
    enum class State { Paused, Ready, Executing, Finished };

    void transferFinished();
    void fail(UploadFailure::Kind failure, const QString& detail);
    void finish();

    std::shared_ptr<UploadTaskModel> model_;
    QPointer<UploadTransfer> transfer_;
    State state_ = State::Paused;
    bool cancelled_ = false;
    UploadFailure::Kind failure_ = UploadFailure::None;
};
