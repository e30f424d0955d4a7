/*
 * Carries out one HTTP GET or POST per call through libcurl on the calling thread and returns a
 * Reply holding the status, the body or an error text. post and get both go through exchange. It
 * sets up an easy handle with the headers, redirect and proxy rules and the Exchange callbacks,
 * then drives it from a private multi handle in a polling loop. That loop can end on an abort, on
 * the per-call inactivity time-out or on the whole-exchange deadline. abort shares aborted_ and
 * current_ with the running loop under mutex_ and wakes its poll.
 */
#include "TallyNetworkClient.h"

#include "CurlProxy.h"

#include <QByteArrayList>
#include <QElapsedTimer>

#include <curl/curl.h>

#include <memory>

namespace stelvix {

namespace {

// How long the exchange sleeps at most before it looks at its time-outs again.
constexpr int pollIntervalMs = 50;
// Qt's default redirect rule, kept from the client this replaced: a few hops, never to a less safe scheme.
constexpr long maximumRedirects = 5;

// curl_global_init must run once before any other libcurl call and is not thread-safe, so
// call_once guards it across every client that is constructed.
void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one exchange has received, and when it last moved.
struct Exchange {
    QByteArrayList pieces;
    qint64 size = 0;
    // Set by either the header or the write callback once the bound is passed. exchange reports it
    // before any libcurl error, because the refusal itself surfaces as a write error.
    bool oversized = false;
    QElapsedTimer sinceActivity;
    curl_off_t lastDownloaded = 0;
    curl_off_t lastUploaded = 0;

    // Returning anything other than size * count makes libcurl end the transfer with a write
    // error. Example: with 1048000 bytes held, a 1000-byte chunk gives 1049000, which passes
    // 1048576, so the pieces are dropped and 0 is returned.
    static size_t write(char* data, size_t size, size_t count, void* user)
    {
        auto* exchange = static_cast<Exchange*>(user);
        const qint64 bytes = qint64(size * count);
        exchange->sinceActivity.restart();
        if (exchange->size + bytes > TallyNetworkClient::maximumAnswerBytes) {
            exchange->oversized = true;
            exchange->pieces.clear();
            return 0; // ends the transfer
        }
        exchange->pieces.append(QByteArray(data, bytes));
        exchange->size += bytes;
        return size * count;
    }

    // Only a change in the downloaded or uploaded totals counts as activity, so progress calls
    // made while nothing moves let the inactivity timer run on. Returning 0 lets the transfer
    // continue.
    static int progress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
    {
        auto* exchange = static_cast<Exchange*>(user);
        if (downloaded != exchange->lastDownloaded || uploaded != exchange->lastUploaded) {
            exchange->lastDownloaded = downloaded;
            exchange->lastUploaded = uploaded;
            exchange->sinceActivity.restart();
        }
        return 0;
    }

    // An answer whose declared length passes the bound is refused before its body arrives.
    static size_t header(char* data, size_t size, size_t count, void* user)
    {
        // Example: "Content-Length: 2000000" lowercases to the prefix, mid(15) skips its 15
        // characters, and 2000000 exceeds 1048576, so 0 is returned and the transfer stops before
        // any body byte is written.
        const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
        if (line.toLower().startsWith("content-length:")
            && line.mid(15).trimmed().toLongLong() > TallyNetworkClient::maximumAnswerBytes) {
            static_cast<Exchange*>(user)->oversized = true;
            return 0;
        }
        return size * count;
    }
};

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

TallyNetworkClient::TallyNetworkClient(int deadlineMs)
    : deadlineMs_(deadlineMs)
{
    initialiseCurl();
}

TallyHttpClient::Reply TallyNetworkClient::post(const QUrl& url, const Headers& headers, const QByteArray& body, int timeoutMs)
{
    return exchange("POST", url, headers, body, timeoutMs);
}

TallyHttpClient::Reply TallyNetworkClient::get(const QUrl& url, const Headers& headers, int timeoutMs)
{
    return exchange("GET", url, headers, {}, timeoutMs);
}

TallyHttpClient::Reply TallyNetworkClient::exchange(const QByteArray& method, const QUrl& url, const Headers& headers,
                                                    const QByteArray& body, int timeoutMs)
{
    // A client aborted once refuses every later call, with a zero status and the error text.
    if (aborted_)
        return {0, {}, QStringLiteral("aborted")};
    const std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
    const std::unique_ptr<CURLM, MultiCleanup> multi(curl_multi_init());
    if (!easy || !multi)
        return {0, {}, QStringLiteral("no HTTP client")};

    std::unique_ptr<curl_slist, ListCleanup> list;
    for (const auto& [name, value] : headers) {
        const QByteArray line = name + ": " + value;
        list.reset(curl_slist_append(list.release(), line.constData()));
    }
    // libcurl would otherwise wait for a "100 Continue" before a larger body.
    list.reset(curl_slist_append(list.release(), "Expect:"));

    Exchange exchange;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toEncoded();
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, address.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, maximumRedirects);
    // A redirect from an https address may only lead to https; from http it may lead to either
    // scheme.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, url.scheme() == QLatin1String("https") ? "https" : "http,https");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // An exchange aborted while its host name is still being looked up ends at once rather than
    // when the resolver's thread gives up (seconds, with a name server that does not answer).
    curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list.get());
    if (method == "POST") {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        // libcurl does not copy CURLOPT_POSTFIELDS, so body must stay valid until the transfer
        // ends, which it does because it is held by reference for this whole call.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.constData());
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Exchange::write);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Exchange::header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Exchange::progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &exchange);
    // The whole-exchange deadline is enforced by libcurl and reported as CURLE_OPERATION_TIMEDOUT,
    // while timeoutMs below measures inactivity only. Example: with timeoutMs 15000 and bytes
    // every 5 s the exchange never goes stale, but at 90000 ms the deadline ends it.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(deadlineMs_));
    if (CurlProxy::apply(handle, url) == CurlProxy::Route::Unsuitable)
        return {0, {}, QStringLiteral("no suitable proxy for %1").arg(url.toDisplayString())};

    {
        // aborted_ is checked and current_ published under the same lock that abort takes. So
        // either abort sees current_ and wakes the poll, or this code sees aborted_ and returns
        // before starting.
        std::lock_guard lock(mutex_);
        if (aborted_)
            return {0, {}, QStringLiteral("aborted")};
        current_ = multi.get();
    }
    curl_multi_add_handle(multi.get(), handle);
    exchange.sinceActivity.start();
    CURLcode result = CURLE_OK;
    bool stale = false;
    // A multi handle rather than a blocking easy perform lets the loop look at aborted_ and at the
    // inactivity timer between short polls.
    for (int running = 1; running;) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE)
                result = message->data.result;
        }
        if (!running || aborted_)
            break;
        if (timeoutMs > 0 && exchange.sinceActivity.hasExpired(timeoutMs)) {
            stale = true;
            break;
        }
        // Sleeps until there is socket activity, pollIntervalMs passes, or abort calls
        // curl_multi_wakeup, whichever comes first.
        curl_multi_poll(multi.get(), nullptr, 0, pollIntervalMs, nullptr);
    }
    {
        std::lock_guard lock(mutex_);
        // Cleared before the multi handle is freed at return, so abort never wakes a destroyed
        // handle.
        current_ = nullptr;
    }
    curl_multi_remove_handle(multi.get(), handle);

    Reply reply;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    reply.status = int(status);
    // The order picks the most specific cause, because an oversized or aborted exchange also ends
    // with a libcurl error that would otherwise hide it.
    if (exchange.oversized)
        reply.error = QStringLiteral("answer longer than %1 bytes").arg(maximumAnswerBytes);
    else if (aborted_)
        reply.error = QStringLiteral("aborted");
    else if (stale)
        reply.error = QStringLiteral("no answer within %1 ms").arg(timeoutMs);
    else if (result == CURLE_OPERATION_TIMEDOUT)
        reply.error = QStringLiteral("no whole answer within %1 ms").arg(deadlineMs_);
    else if (result != CURLE_OK)
        reply.error = QString::fromUtf8(*errorBuffer ? errorBuffer : curl_easy_strerror(result));
    else
        reply.body = exchange.pieces.join();
    return reply;
}

void TallyNetworkClient::abort()
{
    std::lock_guard lock(mutex_);
    // Set under mutex_ so that it cannot fall between exchange's check and its publishing of
    // current_; the running loop also reads it after each perform.
    aborted_ = true;
    if (current_)
        curl_multi_wakeup(current_);
}

} // namespace stelvix
