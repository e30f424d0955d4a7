#include "UploadOperation.h"

#include "UploadRequest.h"

#include <QNetworkReply>

UploadOperation::UploadOperation(std::shared_ptr<UploadTaskModel> model, QObject* parent)
    : QObject(parent)
    , model_(std::move(model))
{
}

UploadOperation::~UploadOperation()
{
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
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
    if (reply_) {
        reply_->abort(); // reported as a failure through replyFinished
        return;
    }
    finish();
}

void UploadOperation::start()
{
    if (state_ != State::Ready)
        return;
    state_ = State::Executing;
    reply_ = UploadRequest::send(*model_->task());
    if (!reply_) {
        state_ = State::Finished;
        emit failed(QStringLiteral("cannot read %1").arg(UploadRequest::packagePath(*model_->task())));
        emit finished();
        return;
    }
    connect(reply_, &QNetworkReply::uploadProgress, this, [this](qint64 written, qint64 expected) {
        if (expected > 0)
            emit progress(written, expected);
    });
    connect(reply_, &QNetworkReply::finished, this, &UploadOperation::replyFinished);
}

void UploadOperation::replyFinished()
{
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Completion handlers see the operation finished, as the queue does.
    state_ = State::Finished;
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
        emit succeeded(reply->readAll());
    else
        emit failed(reply->errorString());
    emit finished();
}

void UploadOperation::finish()
{
    state_ = State::Finished;
    emit finished();
}
