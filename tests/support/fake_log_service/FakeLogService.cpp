/*
 * Runs a small HTTP/1.1 server on two loopback ports, each with its own accept thread; connections
 * are handled one at a time and closed after one answer. handle reads the headers and the
 * Content-Length body, decodes the body as a Thrift envelope, records the request and then picks
 * the answer. A matching path answer comes first, then the next scripted Answer for that port,
 * else Accept. Recorded requests, scripts and path answers share mutex_, while stopping_ and the
 * tuning values are atomics read during serving.
 */
#include "FakeLogService.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QtEndian>

#include <zlib.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

namespace {

int openListener(int* port)
{
    // Port 0 in the address lets the kernel pick a free port, which getsockname reads back into
    // *port. On any failure the descriptor is closed, -1 is returned and *port is left unchanged.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// Appends whatever one recv brings. It returns false on time-out, on error or when the peer
// closes, and the callers then give up on the connection.
bool readSome(int fd, QByteArray& into, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return false;
    char buffer[65536];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0)
        return false;
    into.append(buffer, n);
    return true;
}

void sendAll(int fd, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; on any error the rest is dropped
        // silently.
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}

// A whole answer, after which the connection closes.
void sendAnswer(int fd, int status, const QByteArray& reason, const QByteArray& body)
{
    // Example: status 500 with body "internal error" sends the status line, "Content-Length: 14",
    // "Connection: close", a blank line and the body.
    sendAll(fd, "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Length: " + QByteArray::number(body.size())
                    + "\r\nConnection: close\r\n\r\n" + body);
}

QString md5Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

} // namespace

FakeLogService::FakeLogService()
{
    // Each port gets its listener before its thread starts. A listener of -1 makes serve return at
    // once, so the thread can still be joined.
    for (int port : {Primary, Fallback}) {
        listeners_[port] = openListener(&ports_[port]);
        threads_[port] = std::thread([this, port] { serve(listeners_[port], Port(port)); });
    }
}

FakeLogService::~FakeLogService()
{
    // stopping_ must be set before the joins, because the serving loops end only when they see it.
    stopping_ = true;
    for (int port : {Primary, Fallback}) {
        threads_[port].join();
        if (listeners_[port] >= 0)
            ::close(listeners_[port]);
    }
}

QString FakeLogService::url(Port port) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(ports_[port]);
}

void FakeLogService::script(Port port, std::initializer_list<Answer> answers)
{
    std::lock_guard lock(mutex_);
    scripts_[port].insert(scripts_[port].end(), answers.begin(), answers.end());
}

QList<FakeLogService::Request> FakeLogService::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

int FakeLogService::requestCount() const
{
    std::lock_guard lock(mutex_);
    return int(requests_.size());
}

void FakeLogService::serve(int listener, Port port)
{
    while (!stopping_ && listener >= 0) {
        pollfd p{listener, POLLIN, 0};
        // Polling for at most 50 ms instead of blocking in accept lets the loop notice stopping_.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // Connections on a port are handled in this thread one after another, so a slow answer
        // such as Delay holds up the next request on that port.
        handle(connection, port);
        ::close(connection);
    }
}

void FakeLogService::handle(int connection, Port port)
{
    QByteArray data;
    qsizetype headerEnd = -1;
    // Reads until the blank line that ends the headers. A client that stays silent for 5 s loses
    // the connection without anything being recorded.
    while ((headerEnd = data.indexOf("\r\n\r\n")) < 0) {
        if (!readSome(connection, data, 5000))
            return;
    }
    Request request;
    request.port = port;
    // Header lines are split on '\n' only; trimmed removes the '\r' left at the end of each.
    const QList<QByteArray> lines = data.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    // A missing or non-numeric Content-Length gives 0, and so an empty body.
    const qsizetype length = request.headers.value("content-length").toLongLong();
    // Body bytes are counted after the 4-byte header terminator; any bytes beyond length are
    // dropped by mid.
    while (data.size() - headerEnd - 4 < length) {
        if (!readSome(connection, data, 5000))
            return;
    }
    request.body = data.mid(headerEnd + 4, length);
    // Every body is decoded, even for services that send no envelope; a failure only fills
    // envelope.problem.
    request.envelope = decodeEnvelope(request.body);

    Answer answer = Answer::Accept;
    std::optional<std::pair<int, QByteArray>> pathAnswer;
    {
        std::lock_guard lock(mutex_);
        // The request is recorded before any answer is sent, so a test sees it even when the
        // answer is Close or never completes.
        requests_.append(request);
        // pathAnswers_ holds the newest answer first, so with overlapping prefixes the latest
        // answerPath call wins. A path answer does not use up a scripted answer.
        for (const auto& [prefix, status, body] : std::as_const(pathAnswers_)) {
            if (request.path.startsWith(prefix)) {
                pathAnswer = std::make_pair(status, body);
                break;
            }
        }
        if (!pathAnswer && !scripts_[port].empty()) {
            answer = scripts_[port].front();
            scripts_[port].pop_front();
        }
    }
    if (pathAnswer) {
        sendAnswer(connection, pathAnswer->first, "Answer", pathAnswer->second);
        return;
    }

    int status = 200;
    QByteArray body;
    switch (answer) {
    case Answer::Accept:
        body = response(1, false);
        break;
    case Answer::AcceptWithImprint:
        body = response(1, true, imprintProperties_);
        break;
    case Answer::Refuse:
        body = response(0, false);
        break;
    case Answer::Garbage:
        body = "<html>not thrift</html>";
        break;
    case Answer::EmptyOk:
        break;
    case Answer::ServerError:
        status = 500;
        body = "internal error";
        break;
    case Answer::Delay:
        // Stops waiting as soon as the client gives up, so later requests are not held up.
        for (int waited = 0; waited < delayMs_ && !stopping_; waited += 20) {
            pollfd p{connection, POLLIN | POLLRDHUP, 0};
            char probe = 0;
            // A readable socket whose peek gives 0 bytes or an error means the client closed or
            // reset; MSG_PEEK leaves any real data unread.
            if (::poll(&p, 1, 20) > 0 && ::recv(connection, &probe, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
                return;
        }
        body = response(1, false);
        break;
    case Answer::Close:
        return;
    case Answer::Flood:
    case Answer::FloodChunked:
        flood(connection, answer == Answer::FloodChunked);
        return;
    case Answer::Trickle:
        trickle(connection);
        return;
    }
    // Only ServerError reaches this point with a status other than 200.
    sendAnswer(connection, status, status == 200 ? "OK" : "Internal Server Error", body);
}

// Unlike sendAll, this sends without blocking in 50 ms polls. A client that stops reading keeps it
// waiting without blocking it, and stopping_ still ends it. A full socket buffer (EAGAIN) just
// retries.
bool FakeLogService::sendWhileTaken(int connection, const QByteArray& bytes) const
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        if (stopping_)
            return false;
        pollfd p{connection, POLLOUT, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        if (p.revents & (POLLERR | POLLHUP))
            return false;
        const ssize_t n = ::send(connection, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

void FakeLogService::flood(int connection, bool chunked) const
{
    const qint64 total = floodBytes_;
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
    // The header block ends with either the chunked header or Content-Length, each followed by the
    // blank line.
    head += chunked ? QByteArray("Transfer-Encoding: chunked\r\n\r\n") : "Content-Length: " + QByteArray::number(total) + "\r\n\r\n";
    if (!sendWhileTaken(connection, head))
        return;
    const QByteArray filler(64 * 1024, 'x');
    for (qint64 left = total; left > 0;) {
        // Filler goes out 64 KiB at a time and is framed as it is sent, so the whole floodBytes
        // (500 MiB by default) is never held in memory. In chunked mode a 65536-byte piece is
        // preceded by "10000\r\n" and followed by "\r\n".
        const QByteArray piece = filler.left(qsizetype(std::min<qint64>(left, filler.size())));
        const QByteArray framed = chunked ? QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n" : piece;
        if (!sendWhileTaken(connection, framed))
            return;
        left -= piece.size();
    }
    if (chunked)
        sendWhileTaken(connection, "0\r\n\r\n");
}

void FakeLogService::trickle(int connection) const
{
    // The Response bytes plus 4096 zero bytes, all covered by Content-Length. At one byte every
    // 100 ms the padding alone takes over 400 seconds.
    const QByteArray body = response(1, false) + QByteArray(4096, '\0');
    if (!sendWhileTaken(connection, "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                                       + "\r\nConnection: close\r\n\r\n"))
        return;
    for (const char byte : body) {
        if (!sendWhileTaken(connection, QByteArray(1, byte)))
            return;
        // Stops as soon as the client gives up.
        for (int waited = 0; waited < 100 && !stopping_; waited += 20) {
            pollfd p{connection, POLLIN | POLLRDHUP, 0};
            char probe = 0;
            if (::poll(&p, 1, 20) > 0 && ::recv(connection, &probe, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
                return;
        }
    }
}

void FakeLogService::answerPath(const QByteArray& pathPrefix, int status, const QByteArray& body)
{
    std::lock_guard lock(mutex_);
    // Prepended, so handle matches the newest entry first.
    pathAnswers_.prepend({pathPrefix, status, body});
}

QList<FakeLogService::Request> FakeLogService::requestsTo(const QByteArray& pathPrefix) const
{
    QList<Request> matching;
    // Filters a snapshot copied under the lock; requests that arrive meanwhile are not included.
    for (const Request& request : requests()) {
        if (request.path.startsWith(pathPrefix))
            matching.append(request);
    }
    return matching;
}

QJsonObject FakeLogService::Request::formContent() const
{
    // A body that does not start with "content=", or whose decoded value is not a JSON object,
    // gives an empty object.
    if (!body.startsWith("content="))
        return {};
    // Form decoding by hand: "+" is a space, then the percent escapes.
    QByteArray value = body.mid(8);
    // '+' must be replaced before percent-decoding; otherwise an encoded "%2B" would become '+'
    // and then turn into a space.
    value.replace('+', ' ');
    return QJsonDocument::fromJson(QByteArray::fromPercentEncoding(value)).object();
}

QByteArray FakeLogService::Request::pathOnly() const
{
    const qsizetype question = path.indexOf('?');
    return question < 0 ? path : path.left(question);
}

QString FakeLogService::Request::queryValue(const QString& key) const
{
    const qsizetype question = path.indexOf('?');
    if (question < 0)
        return {};
    // Pairs without '=' are skipped. The first pair whose decoded key matches wins, and both key
    // and value are read as UTF-8 after percent-decoding.
    for (const QByteArray& pair : path.mid(question + 1).split('&')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals >= 0 && QString::fromUtf8(QByteArray::fromPercentEncoding(pair.left(equals))) == key)
            return QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(equals + 1)));
    }
    return {};
}

// Builds a Thrift binary struct: field 1 holds the i32 code, optional field 3 holds the imprint
// struct, and a stop byte ends it.
QByteArray FakeLogService::response(int code, bool withImprint, int imprintProperties)
{
    ThriftWriter writer;
    writer.fieldBegin(ThriftValue::I32, 1);
    writer.i32(code);
    if (withImprint) {
        // Imprint {property: {"k": {value "v", ts 5, guid "g"}}, version 2, checksum md5("kv5g2")};
        // with more properties the keys are "k00000", "k00001"..., in that order in the sum.
        const int count = std::max(1, imprintProperties);
        writer.fieldBegin(ThriftValue::Struct, 3);
        writer.fieldBegin(ThriftValue::Map, 1);
        writer.mapBegin(ThriftValue::String, ThriftValue::Struct, count);
        QByteArray summed;
        for (int i = 0; i < count; ++i) {
            // Example with count 3: the keys are "k00000", "k00001" and "k00002", summed is
            // "k00000v5gk00001v5gk00002v5g", and the checksum is the MD5 hex of that text followed
            // by "2".
            const QByteArray key = count == 1 ? QByteArray("k") : "k" + QByteArray::number(i).rightJustified(5, '0');
            writer.string(key);
            writer.fieldBegin(ThriftValue::String, 1);
            writer.string("v");
            writer.fieldBegin(ThriftValue::I64, 2);
            writer.i64(5);
            writer.fieldBegin(ThriftValue::String, 3);
            writer.string("g");
            writer.stop();
            summed += key + "v5g";
        }
        writer.fieldBegin(ThriftValue::I32, 2);
        writer.i32(2);
        writer.fieldBegin(ThriftValue::String, 3);
        writer.string(md5Hex(summed + "2").toLatin1());
        writer.stop();
    }
    writer.stop();
    return writer.bytes();
}

FakeLogService::Envelope FakeLogService::decodeEnvelope(const QByteArray& body)
{
    Envelope envelope;
    QString error;
    const std::optional<ThriftValue> root = ThriftWalker::readStruct(body, &error);
    if (!root) {
        envelope.problem = QStringLiteral("envelope does not parse: %1").arg(error);
        return envelope;
    }
    // Returns a top-level field only if it is present with the expected type, so a wrong type is
    // reported like a missing field.
    const auto field = [&](int id, ThriftValue::Type type) -> const ThriftValue* {
        const ThriftValue* value = root->at({id});
        return value && value->type == type ? value : nullptr;
    };
    // Index 0 is unused, so fields[id] matches the Thrift field id.
    const ThriftValue* fields[10] = {nullptr,
                                     field(1, ThriftValue::String),
                                     field(2, ThriftValue::String),
                                     field(3, ThriftValue::String),
                                     field(4, ThriftValue::I32),
                                     field(5, ThriftValue::I32),
                                     field(6, ThriftValue::I32),
                                     field(7, ThriftValue::String),
                                     field(8, ThriftValue::String),
                                     field(9, ThriftValue::String)};
    for (int id = 1; id <= 9; ++id) {
        if (!fields[id]) {
            envelope.problem = QStringLiteral("field %1 missing or of the wrong type").arg(id);
            return envelope;
        }
    }
    envelope.version = fields[1]->text();
    envelope.address = fields[2]->text();
    envelope.signature = QByteArray::fromHex(fields[3]->bytes);
    envelope.serialNum = qint32(fields[4]->integer);
    envelope.timestamp = qint32(fields[5]->integer);
    envelope.length = qint32(fields[6]->integer);
    envelope.entity = fields[7]->bytes;
    envelope.guid = QByteArray::fromHex(fields[8]->bytes);
    envelope.checksum = fields[9]->text();

    // The checks run in order and only the first failure is reported. The hex texts and their
    // decoded bytes must both have the right length. The checksum is the MD5 hex of the signature
    // hex text, the serial number, time stamp and length in decimal, and the GUID hex text,
    // concatenated.
    if (envelope.version != QLatin1String("V1.0"))
        envelope.problem = QStringLiteral("version %1").arg(envelope.version);
    else if (fields[3]->bytes.size() != 64 || fields[8]->bytes.size() != 64 || envelope.signature.size() != 32
             || envelope.guid.size() != 32)
        envelope.problem = QStringLiteral("signature or GUID is not 64 hexadecimal digits");
    else if (envelope.checksum
             != md5Hex(fields[3]->bytes + QByteArray::number(envelope.serialNum) + QByteArray::number(envelope.timestamp)
                       + QByteArray::number(envelope.length) + fields[8]->bytes))
        envelope.problem = QStringLiteral("checksum does not match");
    if (!envelope.problem.isEmpty())
        return envelope;

    // Signature XOR GUID at bytes 0, 1, 30 and 31 is the time stamp, little-endian.
    char recovered[4];
    // Byte i of the time stamp, lowest first, is the XOR of the signature and GUID bytes at the
    // i-th of these positions.
    const int at[] = {0, 1, 30, 31};
    for (int i = 0; i < 4; ++i)
        recovered[i] = char(envelope.signature.at(at[i]) ^ envelope.guid.at(at[i]));
    if (qFromLittleEndian<qint32>(recovered) != envelope.timestamp) {
        envelope.problem = QStringLiteral("signature and GUID do not carry the time stamp");
        return envelope;
    }
    // The GUID's even bytes 2 to 13, with the time stamp removed, are the entity's MD5.
    const QByteArray entityMD5 = QCryptographicHash::hash(envelope.entity, QCryptographicHash::Md5);
    char t[4];
    qToLittleEndian(envelope.timestamp, t);
    // For k from 1 to 6, the GUID byte at 2k XORed with time stamp byte (2k mod 4) must equal MD5
    // byte k. For example, k = 3 checks GUID byte 6 with t[2] against MD5 byte 3.
    for (int k = 1; k < 7; ++k) {
        if (char(envelope.guid.at(2 * k) ^ t[(2 * k) % 4]) != entityMD5.at(k)) {
            envelope.problem = QStringLiteral("GUID does not belong to the entity");
            return envelope;
        }
    }

    // The buffer has exactly the stated length, so an entity that inflates to more makes
    // uncompress fail, and a shorter result fails the size comparison.
    QByteArray entry(envelope.length, Qt::Uninitialized);
    uLongf size = uLongf(entry.size());
    if (envelope.length < 0
        || uncompress(reinterpret_cast<Bytef*>(entry.data()), &size, reinterpret_cast<const Bytef*>(envelope.entity.constData()),
                      uLong(envelope.entity.size())) != Z_OK
        || qsizetype(size) != envelope.length) {
        envelope.problem = QStringLiteral("entity does not inflate to its stated length");
        return envelope;
    }
    // entry is kept even when the log entry then fails to parse.
    envelope.entry = entry;
    const std::optional<ThriftValue> logEntry = ThriftWalker::readStruct(entry, &error);
    if (!logEntry) {
        envelope.problem = QStringLiteral("log entry does not parse: %1").arg(error);
        return envelope;
    }
    envelope.logEntry = *logEntry;
    envelope.valid = true;
    return envelope;
}

} // namespace testing_support
