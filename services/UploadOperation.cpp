/*
 * Runs one task's upload as a queue operation. It stays Paused until resume() makes it Ready; the
 * queue then calls start(), which sends the task's multipart POST and forwards its progress.
 * transferFinished turns the transfer's end into succeeded or failed, each followed by finished.
 * cancel() aborts a running transfer, whose end still arrives through transferFinished, or
 * finishes an idle operation at once.
 */
#include "UploadOperation.h"

#include "UploadAnswer.h"
#include "UploadRequest.h"
#include "UploadTransfer.h"

#include <QDebug>

UploadOperation::UploadOperation(std::shared_ptr<UploadTaskModel> model, QObject* parent)
    : QObject(parent)
    , model_(std::move(model))
{
}

UploadOperation::~UploadOperation()
{
    if (transfer_) {
        // Disconnecting first keeps the abort from calling transferFinished on an object being
        // destroyed.
        transfer_->disconnect(this);
        transfer_->abort();
        transfer_->deleteLater();
    }
}

void UploadOperation::pause()
{
    // Only a Ready operation can be paused; an executing or finished one keeps its state.
    if (state_ == State::Ready)
        state_ = State::Paused;
}

void UploadOperation::resume()
{
    if (state_ != State::Paused || cancelled_)
        return;
    state_ = State::Ready;
    emit readyChanged();
}

void UploadOperation::cancel()
{
    if (cancelled_ || state_ == State::Finished)
        return;
    cancelled_ = true;
    if (transfer_) {
        transfer_->abort(); // reported as a failure through transferFinished
        return;
    }
    // Nothing was sent, so finished comes without succeeded or failed, and the queue simply drops
    // the operation.
    finish();
}

void UploadOperation::start()
{
    if (state_ != State::Ready)
        return;
    state_ = State::Executing;
    transfer_ = UploadRequest::send(*model_->task(), this);
    if (!transfer_) {
        // Set before finished is emitted, so the queue, which removes the operation on that
        // signal, no longer counts it as executing.
        state_ = State::Finished;
        fail(UploadFailure::UnreadablePackage, QStringLiteral("cannot read %1").arg(UploadRequest::packagePath(*model_->task())));
        emit finished();
        return;
    }
    connect(transfer_, &UploadTransfer::uploadProgress, this, [this](qint64 written, qint64 expected) {
        if (expected > 0)
            emit progress(written, expected);
    });
    connect(transfer_, &UploadTransfer::finished, this, &UploadOperation::transferFinished);
}

void UploadOperation::transferFinished()
{
    UploadTransfer* transfer = transfer_;
    transfer_ = nullptr;
    // deleteLater keeps the transfer alive for the reads below, and clearing transfer_ first stops
    // a later cancel() or the destructor from aborting it again.
    transfer->deleteLater();
    // Completion handlers see the operation finished, as the queue does.
    state_ = State::Finished;
    const QByteArray answer = transfer->answer();
    if (transfer->hasError())
        fail(transfer->failure(), transfer->errorString());
    else if (!UploadAnswer::read(answer).code()) // as the other engine: it does not tell what became of the package
        fail(UploadFailure::UnreadableAnswer, QStringLiteral("upload answer without a code: %1").arg(QString::fromUtf8(answer.left(200))));
    else
        emit succeeded(answer);
    emit finished();
}

void UploadOperation::fail(UploadFailure::Kind failure, const QString& detail)
{
    qInfo().noquote() << detail;
    failure_ = failure;
    emit failed();
}

void UploadOperation::finish()
{
    state_ = State::Finished;
    emit finished();
}
