#pragma once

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
    // The server said plainly it did not take the package (UploadTransfer::isPlainRefusal).
    bool isPlainRefusal() const { return plainRefusal_; }

    // Called by the queue.
    void start();

signals:
    void readyChanged();
    void progress(qint64 written, qint64 expected);
    void succeeded(const QByteArray& answer);
    // errorDescription: the short text the user is told; the detail is logged.
    void failed(const QString& errorDescription);
    void finished();

private:
    enum class State { Paused, Ready, Executing, Finished };

    void transferFinished();
    void finish();

    std::shared_ptr<UploadTaskModel> model_;
    QPointer<UploadTransfer> transfer_;
    State state_ = State::Paused;
    bool cancelled_ = false;
    bool plainRefusal_ = false;
};
