#include "UploadOperation.h"

#include "UploadFailure.h"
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
        transfer_->disconnect(this);
        transfer_->abort();
        transfer_->deleteLater();
    }
}

void UploadOperation::pause()
{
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
    finish();
}

void UploadOperation::start()
{
    if (state_ != State::Ready)
        return;
    state_ = State::Executing;
    transfer_ = UploadRequest::send(*model_->task(), this);
    if (!transfer_) {
        state_ = State::Finished;
        qInfo().noquote() << QStringLiteral("cannot read %1").arg(UploadRequest::packagePath(*model_->task()));
        emit failed(UploadFailure::text(UploadFailure::UnreadablePackage));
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
    transfer->deleteLater();
    // Completion handlers see the operation finished, as the queue does.
    state_ = State::Finished;
    plainRefusal_ = transfer->isPlainRefusal();
    if (!transfer->hasError()) {
        emit succeeded(transfer->answer());
    } else {
        qInfo().noquote() << transfer->errorString();
        emit failed(UploadFailure::text(transfer->failure()));
    }
    emit finished();
}

void UploadOperation::finish()
{
    state_ = State::Finished;
    emit finished();
}
