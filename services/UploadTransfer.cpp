#include "UploadTransfer.h"

#include "ServiceBase.h"

#include <QMetaObject>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

#include <algorithm>
#include <cstring>
#include <mutex>

#include <pthread.h>

namespace {

// libcurl's read buffer: pieces of a mebibyte keep the system calls and wake-ups per gigabyte few
// (64 KiB pieces took about twice the CPU per gigabyte on loopback).
constexpr long uploadBufferSize = 1024 * 1024;
// Progress reports are at most this frequent: enough for a progress bar, few wake-ups of its thread.
constexpr qint64 progressIntervalNs = 20'000'000;
// How long the sending thread sleeps at most before it looks at the time-out again.
constexpr int pollIntervalMs = 100;
// An answer larger than this is no answer of the upload service (the web-API requests' limit).
constexpr qint64 answerLimit = ServiceBase::maximumAnswerBytes;
// Every redirect followed sends the whole package again. A moved upload address needs one, a second
// allows for a cookie set on the way (a server that checks its cookie arrived); a server that asks
// for more is misconfigured, and more sends would only cost the user the package's size each time.
constexpr int maximumRedirects = 2;

void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A cookie as a line of libcurl's cookie file (the Netscape format); empty when a field holds a
// character the format cannot carry.
QByteArray cookieFileLine(const QNetworkCookie& cookie)
{
    // Qt keeps a cookie set with a Domain attribute as ".domain", one without as the bare host.
    const bool domainCookie = cookie.domain().startsWith(QLatin1Char('.'));
    const QByteArrayList fields{
        (cookie.isHttpOnly() ? "#HttpOnly_" : "") + cookie.domain().toUtf8(),
        domainCookie ? "TRUE" : "FALSE",
        cookie.path().isEmpty() ? "/" : cookie.path().toUtf8(),
        cookie.isSecure() ? "TRUE" : "FALSE",
        QByteArray::number(cookie.isSessionCookie() ? 0 : cookie.expirationDate().toSecsSinceEpoch()),
        cookie.name(),
        cookie.value(),
    };
    for (const QByteArray& field : fields)
        if (field.contains('\t') || field.contains('\n') || field.contains('\r') || field.contains('\0'))
            return {};
    if (cookie.name().isEmpty() || cookie.domain().isEmpty())
        return {};
    return fields.join('\t');
}

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

UploadTransfer::UploadTransfer(const QUrl& url, const Headers& headers, Body body, std::chrono::milliseconds timeout,
                               QObject* parent)
    : QObject(parent)
    , url_(url)
    , headers_(headers)
    , body_(std::move(body))
    , timeout_(timeout)
    , answerDeadline_(timeout)
    , file_(body_.filePath)
{
}

UploadTransfer::~UploadTransfer()
{
    cancelled_ = true;
    if (multi_)
        curl_multi_wakeup(multi_);
    if (thread_.joinable())
        thread_.join();
    if (multi_)
        curl_multi_cleanup(multi_);
}

bool UploadTransfer::start()
{
    if (thread_.joinable() || finished_ || !file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    bodySize_ = body_.head.size() + file_.size() + body_.tail.size();
    cookieLines_.clear();
    if (cookieJar_) {
        for (const QNetworkCookie& cookie : cookieJar_->cookiesForUrl(url_))
            if (const QByteArray line = cookieFileLine(cookie); !line.isEmpty())
                cookieLines_.append(line);
    }
    initialiseCurl();
    multi_ = curl_multi_init();
    if (!multi_)
        return false;
    touch();
    thread_ = std::thread([this] { run(); });
    return true;
}

void UploadTransfer::abort()
{
    if (finished_)
        return;
    cancelled_ = true;
    if (multi_)
        curl_multi_wakeup(multi_);
    Outcome outcome;
    outcome.curlCode = CURLE_ABORTED_BY_CALLBACK;
    outcome.curlError = QStringLiteral("Operation canceled");
    conclude(outcome);
}

void UploadTransfer::run()
{
    pthread_setname_np(pthread_self(), "upload");
    CURL* easy = curl_easy_init();
    Outcome outcome;
    if (easy) {
        outcome = transfer(easy);
        curl_easy_cleanup(easy);
    } else {
        outcome.curlCode = CURLE_FAILED_INIT;
        outcome.curlError = QString::fromUtf8(curl_easy_strerror(CURLE_FAILED_INIT));
    }
    QMetaObject::invokeMethod(this, [this, outcome] { conclude(outcome); }, Qt::QueuedConnection);
}

UploadTransfer::Outcome UploadTransfer::transfer(CURL* easy)
{
    Outcome outcome;
    const CurlProxy::Route route = CurlProxy::apply(easy, url_);
    if (route == CurlProxy::Route::Unsuitable) {
        outcome.curlCode = CURLE_COULDNT_RESOLVE_PROXY;
        outcome.curlError = QStringLiteral("No suitable proxy found");
        outcome.route = route;
        return outcome;
    }
    curl_slist* headers = headerList();
    configure(easy, headers);
    QList<Cookies> cookies;
    QSet<QByteArray> visited{requestKey(easy, url_)};
    for (int redirects = 0;; ++redirects) {
        outcome = sendOnce(easy);
        cookies += outcome.cookies;
        if (outcome.curlCode != CURLE_OK || !followRedirect(easy, outcome, redirects, visited))
            break;
    }
    outcome.cookies = cookies;
    outcome.route = route;
    curl_slist_free_all(headers);
    return outcome;
}

UploadTransfer::Outcome UploadTransfer::sendOnce(CURL* easy)
{
    readOffset_ = 0;
    file_.seek(0);
    received_.clear();
    setCookies_.clear();
    bodySentNs_ = 0;
    errorBuffer_[0] = 0;
    touch();
    curl_multi_add_handle(multi_, easy);

    Outcome outcome;
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi_, &running) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
        if (running == 0) {
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &queued))
                if (message->msg == CURLMSG_DONE)
                    result = message->data.result;
            break;
        }
        if (cancelled_) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (isInactive()) {
            outcome.timedOut = true;
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        if (isAnswerOverdue()) {
            outcome.answerOverdue = true;
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        curl_multi_poll(multi_, nullptr, 0, pollIntervalMs, nullptr);
    }

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    long connectStatus = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
    char* effectiveUrl = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effectiveUrl);
    outcome.curlCode = result;
    outcome.curlError = QString::fromUtf8(errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(result));
    outcome.statusCode = int(status);
    outcome.connectStatus = int(connectStatus);
    outcome.answer = received_;
    outcome.fileUnreadable = fileUnreadable_;
    outcome.answerTooLarge = answerTooLarge_;
    const QUrl answeredBy = effectiveUrl ? QUrl::fromEncoded(effectiveUrl) : url_;
    for (const QByteArray& setCookie : std::as_const(setCookies_))
        outcome.cookies.append({answeredBy, setCookie});
    curl_multi_remove_handle(multi_, easy);
    return outcome;
}

// Like the application's other requests, a redirect is followed only to the same scheme, host and
// port, and only by 307 and 308, which send the body again: the others would turn the POST into a
// GET, whose answer would be read as the upload's although nothing was stored. A redirect back to a
// request already made (the same address with the same cookies) would only repeat itself.
bool UploadTransfer::followRedirect(CURL* easy, Outcome& outcome, int redirects, QSet<QByteArray>& visited)
{
    static constexpr int redirectStatuses[] = {301, 302, 303, 307, 308};
    if (std::find(std::begin(redirectStatuses), std::end(redirectStatuses), outcome.statusCode)
        == std::end(redirectStatuses))
        return false;
    char* location = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location)
        return false;
    const QUrl next = QUrl::fromEncoded(location);
    if (next.scheme() != url_.scheme() || next.host().compare(url_.host(), Qt::CaseInsensitive) != 0
        || next.port(defaultPort(next)) != url_.port(defaultPort(url_))) {
        outcome.refusedRedirect = next;
        return false;
    }
    if (outcome.statusCode != 307 && outcome.statusCode != 308) {
        outcome.redirectedToGet = next;
        return false;
    }
    if (redirects == maximumRedirects) {
        outcome.tooManyRedirects = true;
        return false;
    }
    const QByteArray key = requestKey(easy, next);
    if (visited.contains(key)) {
        outcome.redirectLoop = next;
        return false;
    }
    visited.insert(key);
    curl_easy_setopt(easy, CURLOPT_URL, location);
    return true;
}

// What makes a request of the transfer different from another: its address and the cookies
// libcurl's engine holds (their expiry aside, which a repeated Max-Age moves on).
QByteArray UploadTransfer::requestKey(CURL* easy, const QUrl& url)
{
    QUrl address = url.adjusted(QUrl::NormalizePathSegments | QUrl::RemoveFragment);
    if (address.port() == defaultPort(address))
        address.setPort(-1);
    QByteArrayList cookies;
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
        for (const curl_slist* item = list; item; item = item->next) {
            QByteArrayList fields = QByteArray(item->data).split('\t');
            if (fields.size() > 4)
                fields.removeAt(4);
            cookies.append(fields.join('\t'));
        }
        curl_slist_free_all(list);
    }
    std::sort(cookies.begin(), cookies.end());
    return address.toEncoded() + '\n' + cookies.join('\n');
}

int UploadTransfer::defaultPort(const QUrl& url)
{
    return url.scheme() == QLatin1String("https") ? 443 : 80;
}

void UploadTransfer::configure(CURL* easy, curl_slist* headers)
{
    curl_easy_setopt(easy, CURLOPT_URL, url_.toEncoded().constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // An abort while the host name is still being resolved must not wait for the resolver, or
    // the owner's thread would wait in the destructor.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // The cookies go through libcurl's engine, so that one set by a redirect goes with the next hop.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    for (const QByteArray& line : std::as_const(cookieLines_))
        curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.constData());
    for (const auto& [name, value] : headers_)
        if (name.compare("Accept-Encoding", Qt::CaseInsensitive) == 0)
            curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, value.constData()); // and decoded on arrival

    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(bodySize_));
    curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, uploadBufferSize);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &UploadTransfer::readBody);
    curl_easy_setopt(easy, CURLOPT_READDATA, this);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &UploadTransfer::seekBody);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &UploadTransfer::writeAnswer);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &UploadTransfer::readHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &UploadTransfer::progressCallback);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
}

curl_slist* UploadTransfer::headerList() const
{
    curl_slist* list = nullptr;
    for (const auto& [name, value] : headers_) {
        if (name.compare("Accept-Encoding", Qt::CaseInsensitive) == 0)
            continue;
        // "Name:" removes a header libcurl would add; "Name: value" replaces or adds it.
        const QByteArray line = value.isEmpty() ? name + ':' : name + ": " + value;
        list = curl_slist_append(list, line.constData());
    }
    return list;
}

void UploadTransfer::conclude(const Outcome& outcome)
{
    if (finished_)
        return;
    finished_ = true;
    statusCode_ = outcome.statusCode;
    answer_ = outcome.answer;
    keepCookies(outcome.cookies);
    describe(outcome);
    emit finished();
}

// The error for the log and the kind of failure the user is told. An error status, once read, tells
// what became of the request whatever libcurl reports after it: a proxy that refuses a request
// without reading its body resets the connection after its answer. A success needs the whole answer.
void UploadTransfer::describe(const Outcome& outcome)
{
    using Failure = UploadFailure;
    if (const Failure::Kind atProxy = proxyFailure(outcome); atProxy != Failure::None) {
        errorString_ = QStringLiteral("Proxy failed before the server was reached: %1 (libcurl %2, status %3, CONNECT status %4)")
                           .arg(outcome.curlError)
                           .arg(outcome.curlCode)
                           .arg(outcome.statusCode)
                           .arg(outcome.connectStatus);
        failure_ = atProxy;
    } else if (!outcome.refusedRedirect.isEmpty()) {
        errorString_ = QStringLiteral("Redirect to another host refused: %1").arg(outcome.refusedRedirect.toDisplayString());
        failure_ = statusFailure(outcome.statusCode);
    } else if (!outcome.redirectedToGet.isEmpty()) {
        errorString_ = QStringLiteral("Upload redirected with status %1 to %2, which a GET would not store")
                           .arg(outcome.statusCode)
                           .arg(outcome.redirectedToGet.toDisplayString());
        failure_ = statusFailure(outcome.statusCode);
    } else if (outcome.tooManyRedirects) {
        errorString_ = QStringLiteral("Upload redirected more than %1 times").arg(maximumRedirects);
        failure_ = statusFailure(outcome.statusCode);
    } else if (!outcome.redirectLoop.isEmpty()) {
        errorString_ = QStringLiteral("Upload redirected back to %1").arg(outcome.redirectLoop.toDisplayString());
        failure_ = statusFailure(outcome.statusCode);
    } else if (outcome.statusCode >= 300) {
        errorString_ = repliedText(outcome.statusCode);
        if (outcome.curlCode != CURLE_OK)
            errorString_ += QStringLiteral(", then: ") + curlErrorText(outcome);
        failure_ = statusFailure(outcome.statusCode);
    } else if (outcome.timedOut) {
        errorString_ = QStringLiteral("Operation timed out: nothing sent or received for %1 ms").arg(timeout_.count());
        failure_ = Failure::TimedOut;
    } else if (outcome.answerOverdue) {
        errorString_ = QStringLiteral("Operation timed out: no whole answer within %1 ms of the body being sent")
                           .arg(answerDeadline_.count());
        failure_ = Failure::TimedOut;
    } else if (outcome.curlCode != CURLE_OK) {
        errorString_ = curlErrorText(outcome);
        failure_ = curlFailure(outcome);
    } else if (statusCode_ < 200) {
        errorString_ = repliedText(statusCode_);
        failure_ = Failure::ServerAnswer;
    }
}

QString UploadTransfer::repliedText(int status) const
{
    return QStringLiteral("Error transferring %1 - server replied: %2").arg(url_.toDisplayString()).arg(status);
}

QString UploadTransfer::curlErrorText(const Outcome& outcome)
{
    QString text = QStringLiteral("%1 (libcurl %2, status %3)")
                       .arg(outcome.curlError)
                       .arg(outcome.curlCode)
                       .arg(outcome.statusCode);
    if (outcome.answerTooLarge)
        text += QStringLiteral(": answer longer than %1 bytes").arg(answerLimit);
    return text;
}

// The kind of failure an error status tells: a refusal, or a server's error.
UploadFailure::Kind UploadTransfer::statusFailure(int status)
{
    return isRefusingStatus(status) ? UploadFailure::forRefusingStatus(status) : UploadFailure::ServerAnswer;
}

// Statuses by which a server says it did not take the request: asked to send it elsewhere (307,
// 308), or refused before anything was done with it (malformed, not allowed, not found, too large,
// too many). Any other answer, a 5xx above all (a gateway that gave up waiting for the service that
// may have stored the package), leaves open whether the package was stored.
bool UploadTransfer::isRefusingStatus(int status)
{
    static constexpr int refusing[] = {307, 308, 400, 401, 403, 404, 405, 411, 413, 414, 415, 417, 429, 431};
    return std::find(std::begin(refusing), std::end(refusing), status) != std::end(refusing);
}

UploadFailure::Kind UploadTransfer::curlFailure(const Outcome& outcome)
{
    if (outcome.fileUnreadable || outcome.curlCode == CURLE_READ_ERROR)
        return UploadFailure::UnreadablePackage;
    switch (outcome.curlCode) {
    case CURLE_ABORTED_BY_CALLBACK:
        return UploadFailure::Cancelled;
    case CURLE_PEER_FAILED_VERIFICATION:
        return UploadFailure::Certificate;
    case CURLE_OPERATION_TIMEDOUT:
        return UploadFailure::TimedOut;
    case CURLE_WRITE_ERROR: // the answer was longer than any of the service's
    case CURLE_BAD_CONTENT_ENCODING:
        return UploadFailure::ServerAnswer;
    default:
        return UploadFailure::Connection;
    }
}

// A request through a proxy that the proxy ended before it reached the server: the proxy asked for
// credentials (407), refused the tunnel, or could not be reached. libcurl connects to nothing but
// the proxy, so a connection that cannot be made is the proxy's. Through a tunnel the proxy answers
// only the CONNECT, and an answer that came through is the server's: libcurl reports no CONNECT
// answer for a request it sends through a tunnel it reused after a redirect, so only the route
// tells such an answer from a forwarding proxy's own.
UploadFailure::Kind UploadTransfer::proxyFailure(const Outcome& outcome)
{
    if (outcome.route == CurlProxy::Route::Direct)
        return UploadFailure::None;
    if (outcome.connectStatus == 407 || (outcome.route == CurlProxy::Route::Forwarded && outcome.statusCode == 407))
        return UploadFailure::ProxyAuthentication;
    if (outcome.connectStatus != 0 && (outcome.connectStatus < 200 || outcome.connectStatus >= 300))
        return UploadFailure::Proxy;
    switch (outcome.curlCode) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY:
        return UploadFailure::Proxy;
    default:
        return UploadFailure::None;
    }
}

// The cookies the answers set go into the application's one jar, as for its other requests.
void UploadTransfer::keepCookies(const QList<Cookies>& cookies)
{
    if (!cookieJar_)
        return;
    for (const Cookies& received : cookies) {
        QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(received.setCookie);
        for (QNetworkCookie& cookie : parsed)
            cookie.normalize(received.url);
        cookieJar_->setCookiesFromUrl(parsed, received.url);
    }
}

// The report carries the count of when it was posted: read later, a fast transfer would report
// only its end, and so no progress at all.
void UploadTransfer::postProgress(qint64 written)
{
    // The report of the whole body sent is never left out for one still waiting.
    const bool last = written == bodySize_;
    if (progressPending_.exchange(true) && !last)
        return;
    QMetaObject::invokeMethod(this, [this, written] {
        progressPending_ = false;
        if (!finished_)
            emit uploadProgress(written, bodySize_);
    }, Qt::QueuedConnection);
}

void UploadTransfer::touch()
{
    lastActivityNs_ = steadyNs();
}

bool UploadTransfer::isInactive() const
{
    return steadyNs() - lastActivityNs_ > std::chrono::nanoseconds(timeout_).count();
}

bool UploadTransfer::isAnswerOverdue() const
{
    return bodySentNs_ != 0 && steadyNs() - bodySentNs_ > std::chrono::nanoseconds(answerDeadline_).count();
}

size_t UploadTransfer::readBody(char* buffer, size_t size, size_t count, void* self)
{
    auto* transfer = static_cast<UploadTransfer*>(self);
    const QByteArray& head = transfer->body_.head;
    const QByteArray& tail = transfer->body_.tail;
    const qint64 fileEnd = transfer->bodySize_ - tail.size();
    const qint64 wanted = qint64(size * count);
    qint64 filled = 0;
    while (filled < wanted && transfer->readOffset_ < transfer->bodySize_) {
        const qint64 offset = transfer->readOffset_;
        qint64 length = 0;
        if (offset < head.size()) {
            length = std::min(wanted - filled, head.size() - offset);
            std::memcpy(buffer + filled, head.constData() + offset, size_t(length));
        } else if (offset < fileEnd) {
            length = transfer->file_.read(buffer + filled, std::min(wanted - filled, fileEnd - offset));
            if (length <= 0) { // the file shrank or cannot be read: the body cannot be completed
                transfer->fileUnreadable_ = true;
                return CURL_READFUNC_ABORT;
            }
        } else {
            length = std::min(wanted - filled, transfer->bodySize_ - offset);
            std::memcpy(buffer + filled, tail.constData() + (offset - fileEnd), size_t(length));
        }
        filled += length;
        transfer->readOffset_ += length;
    }
    return size_t(filled);
}

// Rewinds the body when libcurl sends it again (a redirect that keeps the method).
int UploadTransfer::seekBody(void* self, curl_off_t offset, int origin)
{
    auto* transfer = static_cast<UploadTransfer*>(self);
    if (origin != SEEK_SET || offset < 0 || offset > transfer->bodySize_)
        return CURL_SEEKFUNC_CANTSEEK;
    const qint64 headSize = transfer->body_.head.size();
    const qint64 fileSize = transfer->bodySize_ - headSize - transfer->body_.tail.size();
    if (!transfer->file_.seek(std::clamp(qint64(offset) - headSize, qint64(0), fileSize)))
        return CURL_SEEKFUNC_FAIL;
    transfer->readOffset_ = offset;
    return CURL_SEEKFUNC_OK;
}

size_t UploadTransfer::writeAnswer(char* data, size_t size, size_t count, void* self)
{
    auto* transfer = static_cast<UploadTransfer*>(self);
    const qsizetype length = qsizetype(size * count);
    if (transfer->received_.size() + length > answerLimit) {
        transfer->answerTooLarge_ = true;
        return 0; // ends the transfer with an error
    }
    transfer->received_.append(data, length);
    return size_t(length);
}

size_t UploadTransfer::readHeader(char* data, size_t size, size_t count, void* self)
{
    auto* transfer = static_cast<UploadTransfer*>(self);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/"))
        transfer->setCookies_.clear(); // a new answer begins (after a "100 Continue")
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().compare("Set-Cookie", Qt::CaseInsensitive) == 0)
        transfer->setCookies_.append(line.mid(colon + 1).trimmed());
    return size * count;
}

int UploadTransfer::progressCallback(void* self, curl_off_t, curl_off_t dlNow, curl_off_t, curl_off_t ulNow)
{
    auto* transfer = static_cast<UploadTransfer*>(self);
    if (ulNow != transfer->lastUp_ || dlNow != transfer->lastDown_) {
        transfer->lastUp_ = ulNow;
        transfer->lastDown_ = dlNow;
        transfer->touch();
        if (ulNow > 0) {
            const qint64 now = steadyNs();
            // The whole body sent is told once (for each request of the transfer).
            const bool wholeBody = ulNow == transfer->bodySize_ && transfer->bodySentNs_ == 0;
            if (wholeBody)
                transfer->bodySentNs_ = now;
            if (wholeBody || (ulNow < transfer->bodySize_ && now - transfer->lastProgressNs_ >= progressIntervalNs)) {
                transfer->lastProgressNs_ = now;
                transfer->postProgress(ulNow);
            }
        }
    }
    return transfer->cancelled_ ? 1 : 0;
}
