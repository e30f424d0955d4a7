#pragma once

#include "ThriftWalker.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

namespace testing_support {

// The analytics log service on two loopback ports (primary and fallback), in a thread of its
// own. It records every request, checks the headers and walks each envelope with a decoder of
// its own: checksum, signature/GUID relation, the entity inflated to its stated length and
// decoded. It answers each request from a per-port script (accept by default).
class FakeLogService {
public:
    enum class Answer {
        Accept,            // 200, Response{resp_code 1}
        AcceptWithImprint, // 200, Response{resp_code 1, imprint {"k": "v"} with its checksum}; see setImprintProperties
        Refuse,            // 200, Response{resp_code 0}
        Garbage,           // 200, bytes that are not a Response
        EmptyOk,           // 200 with no body
        ServerError,       // 500 with a body
        Delay,             // waits delayMs, then accepts
        Close,             // closes the connection without answering
        Flood,             // 200 and floodBytes of filler with their Content-Length, made as they are sent
        FloodChunked,      // the same in chunks, without a Content-Length
        Trickle,           // 200, then an accepting answer a byte every 100 ms, padded to last minutes
    };
    enum Port { Primary = 0, Fallback = 1 };

    struct Envelope {
        bool valid = false;
        QString problem; // why it is not valid
        QString version;
        QString address;
        QByteArray signature; // 32 bytes
        QByteArray guid;      // 32 bytes
        QString checksum;
        qint32 serialNum = 0;
        qint32 timestamp = 0;
        qint32 length = 0;
        QByteArray entity;
        QByteArray entry; // the inflated entity
        ThriftValue logEntry;
    };

    struct Request {
        Port port = Primary;
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        Envelope envelope;

        // The JSON object of a form POST "content=<URL-encoded JSON>" (configuration,
        // advertisement and update services); empty when the body is not such a form.
        QJsonObject formContent() const;
        // The path without its query, and the query's values (percent-decoded).
        QByteArray pathOnly() const;
        QString queryValue(const QString& key) const;
    };

    FakeLogService();
    ~FakeLogService();

    QString url(Port port) const;
    // Answers for the next requests on a port, in order; Accept when none are left.
    void script(Port port, std::initializer_list<Answer> answers);
    void setDelayMs(int ms) { delayMs_ = ms; }
    void setFloodBytes(qint64 bytes) { floodBytes_ = bytes; }
    // The number of properties of the imprint answered: above 1 they are "k00000", "k00001"...
    void setImprintProperties(int count) { imprintProperties_ = count; }
    // Requests whose path begins with pathPrefix get this answer (status and body) instead of
    // the envelope script, every time: the JSON services and the share log.
    void answerPath(const QByteArray& pathPrefix, int status, const QByteArray& body);
    QList<Request> requestsTo(const QByteArray& pathPrefix) const;
    QList<Request> requests() const;
    int requestCount() const;

    // Decodes an envelope as the log service would.
    static Envelope decodeEnvelope(const QByteArray& body);
    static QByteArray response(int code, bool withImprint, int imprintProperties = 1);

private:
    void serve(int listener, Port port);
    void handle(int connection, Port port);
    // Sends bytes while the client takes them; false when it went away or the service stops.
    bool sendWhileTaken(int connection, const QByteArray& bytes) const;
    void flood(int connection, bool chunked) const;
    void trickle(int connection) const;

    int listeners_[2] = {-1, -1};
    int ports_[2] = {0, 0};
    std::atomic<bool> stopping_ = false;
    std::atomic<int> delayMs_ = 2000;
    std::atomic<qint64> floodBytes_ = qint64(500) << 20;
    std::atomic<int> imprintProperties_ = 1;
    mutable std::mutex mutex_;
    std::deque<Answer> scripts_[2];
    QList<std::tuple<QByteArray, int, QByteArray>> pathAnswers_;
    QList<Request> requests_;
    std::thread threads_[2];
};

} // namespace testing_support
