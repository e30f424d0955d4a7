#include "BoundedReplyReader.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// What the network thread may read ahead of the reader: without a bound it reads a long answer
// whole before the reader's thread has seen its first bytes.
constexpr qint64 readAheadBytes = 64 * 1024;

} // namespace

BoundedReplyReader::BoundedReplyReader(QNetworkReply* reply, qint64 limit, QObject* parent)
    : QObject(parent)
    , reply_(reply)
    , limit_(limit)
{
    reply->setReadBufferSize(readAheadBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, &BoundedReplyReader::checkDeclaredLength);
    connect(reply, &QNetworkReply::readyRead, this, &BoundedReplyReader::take);
    connect(reply, &QNetworkReply::finished, this, &BoundedReplyReader::replyFinished);
    if (reply->isFinished())
        QMetaObject::invokeMethod(this, &BoundedReplyReader::replyFinished, Qt::QueuedConnection);
}

void BoundedReplyReader::checkDeclaredLength()
{
    if (reply_ && !oversized_ && reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong() > limit_)
        refuse();
}

// Kept as the pieces that arrived and joined once the answer is whole: a body grown in place
// leaves the allocator holding megabytes after every refused answer.
void BoundedReplyReader::take()
{
    checkDeclaredLength();
    while (reply_ && !oversized_ && reply_->isOpen()) {
        const QByteArray piece = reply_->read(std::min(reply_->bytesAvailable(), limit_ - size_ + 1));
        if (piece.isEmpty())
            break;
        pieces_.append(piece);
        size_ += piece.size();
        taken_ += piece.size();
        if (size_ > limit_)
            refuse();
    }
}

void BoundedReplyReader::refuse()
{
    oversized_ = true;
    pieces_.clear();
    size_ = 0;
    if (reply_)
        reply_->abort(); // emits finished
}

void BoundedReplyReader::replyFinished()
{
    if (finished_)
        return;
    take();
    finished_ = true;
    if (!oversized_)
        body_ = pieces_.join();
    pieces_.clear();
    emit finished();
}
