#pragma once

#include "FakeResponse.h"
#include "RecordedRequest.h"
#include "ServingThread.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <optional>

class FakeServerWorker;

// A stand-in for the maker's web API, photo service and mobile-game site on 127.0.0.1, served
// from a thread of its own. It records every request (decoding the JSON it carries, checking its
// signature and reading multipart bodies as they stream) and answers from a per-route script.
//
// A route is "[METHOD ]path[?name=prefix]", for example "GET /api/mobile.php?action=login",
// "/?q=durnix/api/all_games/2/" or "POST /upload". The most specific matching route answers:
// its one-shot answers first, in order, then its standing answer. Unmatched requests get 404.
class FakeWebServer {
public:
    FakeWebServer();
    ~FakeWebServer();

    FakeWebServer(const FakeWebServer&) = delete;
    FakeWebServer& operator=(const FakeWebServer&) = delete;

    // Speaks TLS with this configuration's certificate (see FakeServerCertificate) rather than plain
    // HTTP. Before start().
    void useTls(const QSslConfiguration& configuration) { tls_ = configuration; }
    // Listens on 127.0.0.1 (port 0: any free port).
    bool start(quint16 port = 0);
    quint16 port() const { return port_; }
    QString baseUrl() const;
    // Points the application's web API, photo service and mobile-game site at this server.
    void useForServices() const;

    void answer(const QString& route, const FakeResponse& response);
    void answerOnce(const QString& route, const FakeResponse& response);
    void clearAnswers();

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requestsTo(const QString& path) const;
    int requestCount() const;
    // Requests whose answer has not been sent and whose connection is still open.
    int openRequests() const;
    int maxConcurrentRequests() const;
    void clearRequests();

    // Called for every request once its body has arrived (from the server's thread).
    void setRequestObserver(std::function<void(const RecordedRequest&)> observer);

    // Used by the connections, from the server's thread.
    int beginRequest(const RecordedRequest& request);
    void updateRequest(int index, const RecordedRequest& request);
    void endRequest();
    FakeResponse responseFor(const RecordedRequest& request);

private:
    struct Route {
        QString method;
        QString path;
        QString queryName;
        QString queryPrefix;
    };
    static Route parseRoute(const QString& route);
    static bool matches(const Route& route, const RecordedRequest& request);
    static int specificity(const Route& route);

    mutable QMutex mutex_;
    QHash<QString, FakeResponse> standing_;
    QHash<QString, QList<FakeResponse>> once_;
    QList<RecordedRequest> requests_;
    int open_ = 0;
    int maxOpen_ = 0;
    std::function<void(const RecordedRequest&)> observer_;
    std::optional<QSslConfiguration> tls_;

    FakeServerWorker* worker_ = nullptr; // owned by thread_
    ServingThread thread_;
    quint16 port_ = 0;
};
