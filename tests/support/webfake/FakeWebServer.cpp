#include "FakeWebServer.h"

#include "FakeServerWorker.h"


FakeWebServer::FakeWebServer() = default;

FakeWebServer::~FakeWebServer()
{
    thread_.stop();
}

bool FakeWebServer::start(quint16 port)
{
    worker_ = new FakeServerWorker(this, tls_);
    thread_.start(worker_, QStringLiteral("fake-web-server"));
    quint16 listening = 0;
    thread_.run([&] { listening = worker_->listen(port); });
    port_ = listening;
    return listening != 0;
}

QString FakeWebServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? QStringLiteral("https") : QStringLiteral("http")).arg(port_);
}

void FakeWebServer::useForServices() const
{
    const QByteArray url = baseUrl().toUtf8();
    qputenv("VANTELOR_WEB_API_URL", url);
    qputenv("VANTELOR_PHOTO_URL", url);
    qputenv("VANTELOR_GAME_SITE_URL", url);
}

void FakeWebServer::answer(const QString& route, const FakeResponse& response)
{
    QMutexLocker lock(&mutex_);
    standing_.insert(route, response);
}

void FakeWebServer::answerOnce(const QString& route, const FakeResponse& response)
{
    QMutexLocker lock(&mutex_);
    once_[route].append(response);
}

void FakeWebServer::clearAnswers()
{
    QMutexLocker lock(&mutex_);
    standing_.clear();
    once_.clear();
}

QList<RecordedRequest> FakeWebServer::requests() const
{
    QMutexLocker lock(&mutex_);
    return requests_;
}

QList<RecordedRequest> FakeWebServer::requestsTo(const QString& path) const
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest& request : requests())
        if (request.path == path)
            matching.append(request);
    return matching;
}

int FakeWebServer::requestCount() const
{
    QMutexLocker lock(&mutex_);
    return int(requests_.size());
}

int FakeWebServer::openRequests() const
{
    QMutexLocker lock(&mutex_);
    return open_;
}

int FakeWebServer::maxConcurrentRequests() const
{
    QMutexLocker lock(&mutex_);
    return maxOpen_;
}

void FakeWebServer::clearRequests()
{
    QMutexLocker lock(&mutex_);
    requests_.clear();
    maxOpen_ = open_;
}

void FakeWebServer::setRequestObserver(std::function<void(const RecordedRequest&)> observer)
{
    QMutexLocker lock(&mutex_);
    observer_ = std::move(observer);
}

int FakeWebServer::beginRequest(const RecordedRequest& request)
{
    QMutexLocker lock(&mutex_);
    RecordedRequest recorded = request;
    recorded.order = int(requests_.size());
    requests_.append(recorded);
    maxOpen_ = std::max(maxOpen_, ++open_);
    return recorded.order;
}

void FakeWebServer::updateRequest(int index, const RecordedRequest& request)
{
    std::function<void(const RecordedRequest&)> observer;
    {
        QMutexLocker lock(&mutex_);
        if (index < 0 || index >= requests_.size())
            return;
        requests_[index] = request;
        requests_[index].order = index;
        observer = observer_;
    }
    if (observer && request.complete)
        observer(request);
}

void FakeWebServer::endRequest()
{
    QMutexLocker lock(&mutex_);
    --open_;
}

FakeResponse FakeWebServer::responseFor(const RecordedRequest& request)
{
    QMutexLocker lock(&mutex_);
    QString best;
    int bestScore = -1;
    const auto consider = [&](const QString& key) {
        const Route route = parseRoute(key);
        if (!matches(route, request))
            return;
        const int score = specificity(route);
        if (score > bestScore) {
            best = key;
            bestScore = score;
        }
    };
    for (auto it = once_.cbegin(); it != once_.cend(); ++it)
        if (!it.value().isEmpty())
            consider(it.key());
    for (auto it = standing_.cbegin(); it != standing_.cend(); ++it)
        consider(it.key());
    if (bestScore < 0)
        return FakeResponse::json(R"({"code":-404,"msg":"no such route"})", 404);
    if (auto it = once_.find(best); it != once_.end() && !it.value().isEmpty())
        return it.value().takeFirst();
    return standing_.value(best);
}

FakeWebServer::Route FakeWebServer::parseRoute(const QString& text)
{
    Route route;
    QString rest = text.trimmed();
    const qsizetype space = rest.indexOf(QLatin1Char(' '));
    if (space > 0) {
        route.method = rest.left(space);
        rest = rest.mid(space + 1).trimmed();
    }
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    route.path = question < 0 ? rest : rest.left(question);
    if (question >= 0) {
        const QString query = rest.mid(question + 1);
        const qsizetype equals = query.indexOf(QLatin1Char('='));
        route.queryName = equals < 0 ? query : query.left(equals);
        route.queryPrefix = equals < 0 ? QString() : query.mid(equals + 1);
    }
    return route;
}

bool FakeWebServer::matches(const Route& route, const RecordedRequest& request)
{
    if (!route.method.isEmpty() && route.method.toLatin1() != request.method)
        return false;
    if (route.path != request.path)
        return false;
    if (route.queryName.isEmpty())
        return true;
    for (const auto& [name, value] : request.query)
        if (name == route.queryName && value.startsWith(route.queryPrefix))
            return true;
    return false;
}

int FakeWebServer::specificity(const Route& route)
{
    return (route.method.isEmpty() ? 0 : 1) + (route.queryName.isEmpty() ? 0 : 2 + 4 * int(route.queryPrefix.size()));
}
