/*
 * Serves one client socket of FakeWebServer as an HTTP/1.1 keep-alive connection: process() works
 * through request heads and bodies gathered in buffer_, records each request with the server and
 * answers as the server's FakeResponse directs. The response can drop the connection, answer
 * before the body, pause reading once, delay, send half the body, trickle the body a byte at a
 * time, stream filler, or never answer; chunked uploads get a 411. beginRequest and endRequest
 * bracket each request, and open_ makes sure endRequest is called once whichever way it ends.
 * After an answer the state goes back to Head, and bytes already buffered are read as the next
 * request.
 */
#include "FakeHttpConnection.h"

#include "FakeSignatures.h"
#include "FakeWebServer.h"

#include <QJsonDocument>
#include <QTimer>
#include <QUrl>

#include <sys/socket.h>

namespace {
// Only the first megabyte of a body without a multipart boundary is kept; the rest is counted in
// bodySize but dropped.
constexpr qsizetype keptBodyBytes = 1024 * 1024;
// The socket takes at most this much from the network ahead of the connection: a fake that falls
// behind (a busy machine, a paused read) leaves the rest to the network's own flow control instead
// of holding everything the kernel gathered meanwhile, tens of megabytes on loopback.
constexpr qint64 readPieceBytes = 256 * 1024;
// A streamed answer is written in pieces of this size, at most two ahead of the network.
constexpr qsizetype streamPieceBytes = 64 * 1024;

// Unlisted statuses get the generic phrase, so 418 gives the line HTTP/1.1 418 Status.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 411: return "Length Required";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}
} // namespace

FakeHttpConnection::FakeHttpConnection(QTcpSocket* socket, FakeWebServer* server, QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , server_(server)
{
    // The connection owns the socket, so deleting the connection deletes the socket too.
    socket_->setParent(this);
    socket_->setReadBufferSize(readPieceBytes);
    connect(socket_, &QTcpSocket::readyRead, this, &FakeHttpConnection::readIncoming);
    connect(socket_, &QTcpSocket::disconnected, this, &FakeHttpConnection::closed);
}

void FakeHttpConnection::readIncoming()
{
    // Once closing, incoming bytes are read and thrown away rather than left in the socket.
    if (state_ == State::Closing) {
        socket_->readAll();
        return;
    }
    // While paused, bytes wait in the socket's buffer, capped at readPieceBytes, until the timer's
    // readIncoming call takes them.
    if (paused_)
        return;
    buffer_.append(socket_->readAll());
    process();
}

void FakeHttpConnection::process()
{
    // Loops so that several pipelined requests in one buffer are handled in turn; it returns when
    // a head or body is incomplete or an answer is outstanding.
    while (socket_->state() == QAbstractSocket::ConnectedState) {
        if (state_ == State::Head && !readHead())
            return;
        if (state_ == State::Body) {
            readBody();
            if (state_ == State::Body)
                return;
        }
        if (state_ == State::Answering)
            return;
    }
}

bool FakeHttpConnection::readHead()
{
    // A head is complete only at its blank line; until then bytes just accumulate.
    const qsizetype end = buffer_.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    request_ = parseHead(buffer_.left(end));
    // Removes the head and its 4-byte terminator, leaving any body bytes that came with it.
    buffer_.remove(0, end + 4);
    smallBody_.clear();
    multipart_.reset();
    // Cleared for each request, so every request may pause once.
    pausedOnce_ = false;
    // beginRequest registers the request; open_ records that a matching endRequest is owed.
    index_ = server_->beginRequest(request_);
    open_ = true;
    response_ = server_->responseFor(request_);

    if (response_.action == FakeResponse::Action::DropOnRequest) {
        drop();
        return false;
    }
    // Answered without reading the body, then half-closed; the recorded request stays incomplete.
    if (response_.action == FakeResponse::Action::AnswerOnHead) {
        server_->updateRequest(index_, request_);
        state_ = State::Answering;
        writeAnswer(true);
        endOpenRequest();
        closeInStages();
        return false;
    }
    // Chunked uploads are not parsed: the answer is a 411 with a JSON error, and the request is
    // marked complete without its body being read.
    if (request_.headers.value("transfer-encoding").toLower().contains("chunked")) {
        response_ = FakeResponse::json(R"({"code":-411,"msg":"length required"})", 411);
        request_.complete = true;
        server_->updateRequest(index_, request_);
        state_ = State::Answering;
        answer();
        return false;
    }
    // The interim 100 Continue goes out before any body is read, for clients that wait for it
    // before sending.
    if (request_.headers.value("expect").toLower() == "100-continue")
        socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
    // A missing or unparsable Content-Length reads as 0, so the request completes at once with an
    // empty body.
    remaining_ = request_.headers.value("content-length").toLongLong();
    const QByteArray boundary = MultipartStreamParser::boundaryOf(request_.headers.value("content-type"));
    if (!boundary.isEmpty())
        multipart_ = std::make_unique<MultipartStreamParser>(boundary);
    state_ = State::Body;
    return true;
}

void FakeHttpConnection::readBody()
{
    if (paused_)
        return;
    // Takes no more than the body still owed; later bytes belong to the next request and stay in
    // buffer_.
    const qsizetype take = qsizetype(std::min<qint64>(remaining_, buffer_.size()));
    if (take > 0) {
        QByteArray chunk;
        if (take == buffer_.size()) {
            // When the whole buffer is body, it is moved out rather than copied.
            chunk = std::exchange(buffer_, {});
        } else {
            chunk = buffer_.left(take);
            buffer_.remove(0, take);
        }
        if (multipart_)
            multipart_->feed(chunk);
        else if (smallBody_.size() < keptBodyBytes)
            smallBody_.append(chunk.left(keptBodyBytes - smallBody_.size()));
        request_.bodySize += take;
        remaining_ -= take;
    }
    // Drops only while body is still owed, so a threshold at or beyond the full length lets the
    // request complete; parts parsed so far are recorded first.
    if (response_.action == FakeResponse::Action::DropMidBody && request_.bodySize >= response_.dropAfterBodyBytes
        && remaining_ > 0) {
        if (multipart_)
            request_.parts = multipart_->parts();
        server_->updateRequest(index_, request_);
        drop();
        return;
    }
    if (remaining_ == 0) {
        finishRequest();
        return;
    }
    // Pauses once per request after the set byte count; a negative pauseAfterBodyBytes turns it
    // off.
    if (response_.pauseAfterBodyBytes >= 0 && request_.bodySize >= response_.pauseAfterBodyBytes && !pausedOnce_)
        pauseReading();
}

void FakeHttpConnection::pauseReading()
{
    paused_ = true;
    pausedOnce_ = true;
    // Resumes through readIncoming, so bytes that waited in the socket are appended before
    // processing continues.
    QTimer::singleShot(response_.pauseMs, this, [this] {
        paused_ = false;
        readIncoming();
    });
}

void FakeHttpConnection::finishRequest()
{
    request_.complete = true;
    if (multipart_)
        request_.parts = multipart_->parts();
    // Decoded again now that the parts are known, since a metadata part overrides JSON from the
    // query.
    decodeJson(request_);
    server_->updateRequest(index_, request_);
    state_ = State::Answering;
    // NeverAnswer leaves the state at Answering, so process() reads no further requests on this
    // connection.
    switch (response_.action) {
    case FakeResponse::Action::NeverAnswer:
        return;
    default:
        // The delayed call is tied to this object, so it does not run if the connection is deleted
        // first.
        if (response_.delayMs > 0)
            QTimer::singleShot(response_.delayMs, this, &FakeHttpConnection::answer);
        else
            answer();
    }
}

void FakeHttpConnection::answer()
{
    // The client may have gone during a delay; then nothing is written.
    if (socket_->state() != QAbstractSocket::ConnectedState)
        return;
    if (response_.action == FakeResponse::Action::Trickle) {
        startTrickle();
        return;
    }
    if (response_.action == FakeResponse::Action::Stream) {
        startStream();
        return;
    }
    // The head gives the full Content-Length but only half the body follows before the close, so
    // the client sees a truncated answer.
    if (response_.action == FakeResponse::Action::DropMidAnswer) {
        writeAnswer(false);
        endOpenRequest();
        socket_->disconnectFromHost();
        return;
    }
    writeAnswer(true);
    finishAnswer();
}

void FakeHttpConnection::writeHead()
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response_.status) + ' ' + reasonPhrase(response_.status) + "\r\n";
    head += "Content-Type: " + response_.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(response_.body.size()) + "\r\n";
    for (const auto& [name, value] : response_.headers)
        head += name + ": " + value + "\r\n";
    // Every answer advertises keep-alive; the connection stays open unless an action closes it.
    head += "Connection: keep-alive\r\n\r\n";
    socket_->write(head);
}

void FakeHttpConnection::writeAnswer(bool whole)
{
    writeHead();
    // Half by integer division: a 7-byte body sends 3 bytes.
    socket_->write(whole ? response_.body : response_.body.left(response_.body.size() / 2));
    socket_->flush();
}

void FakeHttpConnection::startTrickle()
{
    writeHead();
    socket_->flush();
    trickled_ = 0;
    auto* timer = new QTimer(this);
    timer->setInterval(response_.trickleIntervalMs);
    // One body byte per tick; the timer deletes itself once the socket leaves the connected state
    // or the body is done, and only a finished body ends the request.
    connect(timer, &QTimer::timeout, this, [this, timer] {
        if (socket_->state() != QAbstractSocket::ConnectedState || trickled_ >= response_.body.size()) {
            timer->deleteLater();
            if (trickled_ >= response_.body.size())
                finishAnswer();
            return;
        }
        socket_->write(response_.body.mid(trickled_++, 1));
        socket_->flush();
    });
    timer->start();
}

void FakeHttpConnection::startStream()
{
    // A small send buffer, so that what the network took is close to what the client read.
    socket_->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, int(streamPieceBytes));
    // Unlike writeHead, the length is streamedBytes of filler, or chunked framing when asked, and
    // the response's extra headers are not sent.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response_.status) + ' ' + reasonPhrase(response_.status) + "\r\n";
    head += "Content-Type: " + response_.contentType + "\r\n";
    if (response_.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " + QByteArray::number(response_.streamedBytes) + "\r\n";
    head += "Connection: keep-alive\r\n\r\n";
    streamed_ = 0;
    streaming_ = true;
    // Counts every byte the socket reports written, head and chunk framing included.
    request_.answerBytesSent = 0;
    // Each bytesWritten report refills the socket, so writing keeps pace with the network.
    connect(socket_, &QTcpSocket::bytesWritten, this, &FakeHttpConnection::streamWritten);
    socket_->write(head);
    streamMore();
}

void FakeHttpConnection::streamWritten(qint64 bytes)
{
    if (!streaming_)
        return;
    request_.answerBytesSent += bytes;
    server_->updateRequest(index_, request_);
    streamMore();
}

void FakeHttpConnection::streamMore()
{
    static const QByteArray filler(streamPieceBytes, 'x');
    if (socket_->state() != QAbstractSocket::ConnectedState)
        return;
    // Keeps under two pieces queued: with 100 KiB pending, one 64 KiB piece is added, reaching 164
    // KiB, and the loop stops.
    while (streamed_ < response_.streamedBytes && socket_->bytesToWrite() < 2 * streamPieceBytes) {
        const qsizetype size = qsizetype(std::min<qint64>(streamPieceBytes, response_.streamedBytes - streamed_));
        if (response_.chunked)
            socket_->write(QByteArray::number(size, 16) + "\r\n" + filler.left(size) + "\r\n");
        else
            socket_->write(filler.left(size));
        streamed_ += size;
        // The chunked terminator goes out in the same pass as the last piece.
        if (streamed_ == response_.streamedBytes && response_.chunked)
            socket_->write("0\r\n\r\n");
    }
    // The stream is finished only once its last byte has left the socket's buffer, not when it was
    // queued.
    if (streamed_ == response_.streamedBytes && socket_->bytesToWrite() == 0) {
        streaming_ = false;
        disconnect(socket_, &QTcpSocket::bytesWritten, this, &FakeHttpConnection::streamWritten);
        finishAnswer();
    }
}

void FakeHttpConnection::finishAnswer()
{
    endOpenRequest();
    state_ = State::Head;
    // Bytes of a pipelined request already buffered are processed from the event loop, not from
    // inside the answer.
    if (!buffer_.isEmpty())
        QTimer::singleShot(0, this, &FakeHttpConnection::process);
}

void FakeHttpConnection::drop()
{
    endOpenRequest();
    // abort resets at once, dropping unsent output; deletion is deferred because this runs inside
    // the socket's signal handling.
    socket_->abort();
    deleteLater();
}

// Closed at once with the body unread, the connection would be reset by the network, and the reset
// can take the answer with it before the client has read it.
void FakeHttpConnection::closeInStages()
{
    state_ = State::Closing;
    buffer_.clear();
    // Waits for queued output to be written before shutting the write side; meanwhile readIncoming
    // discards input in the Closing state.
    if (socket_->bytesToWrite() == 0) {
        stopSending();
        return;
    }
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        if (socket_->bytesToWrite() == 0)
            stopSending();
    });
}

// A write-side shutdown gives the client end of stream after the answer, while the socket can
// still read and discard the body.
void FakeHttpConnection::stopSending()
{
    ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
}

void FakeHttpConnection::closed()
{
    // A client hang-up mid-request still ends the request with the server, once.
    endOpenRequest();
    deleteLater();
}

void FakeHttpConnection::endOpenRequest()
{
    // Keeps endRequest to once per request, for example when closed() follows drop() or an answer
    // that already ended it.
    if (!open_)
        return;
    open_ = false;
    server_->endRequest();
}

RecordedRequest FakeHttpConnection::parseHead(const QByteArray& head)
{
    RecordedRequest request;
    // Splits on LF and trims each line, so CR and spaces go; header names are lowercased, and
    // lines with no colon or starting with one are skipped.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const qsizetype question = request.target.indexOf('?');
    // The path is the percent-decoded target before '?': /a%20b?x=1 gives "/a b".
    request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(request.target.left(question < 0 ? request.target.size() : question)));
    if (question >= 0) {
        // Query items keep their order; an item without '=' gets an empty value, and '+' is not
        // turned into a space.
        for (const QByteArray& item : request.target.mid(question + 1).split('&')) {
            const qsizetype equals = item.indexOf('=');
            const QByteArray name = equals < 0 ? item : item.left(equals);
            const QByteArray value = equals < 0 ? QByteArray() : item.mid(equals + 1);
            request.query.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                                  QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
        }
    }
    // Here only the query can supply JSON; finishRequest decodes again once parts exist.
    decodeJson(request);
    return request;
}

void FakeHttpConnection::decodeJson(RecordedRequest& request)
{
    QByteArray json;
    const qsizetype question = request.target.indexOf('?');
    // JSON sources, later ones winning: the metadata query value if present, else the whole
    // decoded query string, then any metadata part without a file name.
    if (!request.queryValue(QStringLiteral("metadata")).isNull() && question >= 0) {
        json = request.queryValue(QStringLiteral("metadata")).toUtf8();
    } else if (question >= 0) {
        json = QByteArray::fromPercentEncoding(request.target.mid(question + 1));
    }
    for (const RecordedPart& part : request.parts)
        if (part.name == QLatin1String("metadata") && part.fileName.isNull())
            json = part.data;
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Input that is not a JSON object, empty input included, leaves the request unchanged.
    if (!document.isObject())
        return;
    request.json = document.object();
    // Signatures are checked only for GET, from the path, the action query value and the decoded
    // object.
    if (request.method == "GET")
        request.signatureValid = FakeSignatures::check(request.path, request.queryValue(QStringLiteral("action")),
                                                       *request.json);
}
