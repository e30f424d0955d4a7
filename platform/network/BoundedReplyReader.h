#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>
#include <QPointer>

class QNetworkReply;

// Reads the body of a reply into memory, up to a limit. An answer whose declared length passes the
// limit, or whose bytes do, is aborted at once, so that no more of it is read; the network thread
// reads only a little ahead of it. finished() follows the reply's own, with or without the body.
class BoundedReplyReader : public QObject {
    Q_OBJECT
public:
    // reply: not owned; read from the thread it lives on, before that thread's event loop runs.
    BoundedReplyReader(QNetworkReply* reply, qint64 limit, QObject* parent = nullptr);

    // The answer declared or sent more than the limit; the body is then empty.
    bool isOversized() const { return oversized_; }
    bool isFinished() const { return finished_; }
    // The body read; empty until finished().
    QByteArray body() const { return body_; }
    // What was taken out of the reply, a refused answer's bytes included: at most the limit and
    // one byte. Qt's network thread may have read further ahead before the reply's read-ahead bound
    // reached it (it is set once the request has started).
    qint64 bytesTaken() const { return taken_; }

signals:
    void finished();

private:
    void checkDeclaredLength();
    void take();
    void refuse();
    void replyFinished();

    QPointer<QNetworkReply> reply_;
    const qint64 limit_;
    QByteArrayList pieces_;
    qint64 size_ = 0;
    qint64 taken_ = 0;
    bool oversized_ = false;
    bool finished_ = false;
    QByteArray body_;
};
