#include "UploadTransfer.h"

#include "ServiceBase.h"

#include <QMetaObject>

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
// As many redirects as the application's network manager follows.
constexpr int maximumRedirects = 50;

void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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
    curl_slist* headers = headerList();
    configure(easy, headers);
    Outcome outcome;
    for (int redirects = 0;; ++redirects) {
        outcome = sendOnce(easy);
        if (outcome.curlCode != CURLE_OK || redirects == maximumRedirects || !followRedirect(easy, outcome))
            break;
    }
    curl_slist_free_all(headers);
    return outcome;
}

UploadTransfer::Outcome UploadTransfer::sendOnce(CURL* easy)
{
    readOffset_ = 0;
    file_.seek(0);
    received_.clear();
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
        curl_multi_poll(multi_, nullptr, 0, pollIntervalMs, nullptr);
    }

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    outcome.curlCode = result;
    outcome.curlError = QString::fromUtf8(errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(result));
    outcome.statusCode = int(status);
    outcome.answer = received_;
    curl_multi_remove_handle(multi_, easy);
    return outcome;
}

// Like the application's other requests, a redirect is followed only to the same scheme, host and
// port; 307 and 308 send the body again, the others turn the POST into a GET.
bool UploadTransfer::followRedirect(CURL* easy, Outcome& outcome)
{
    static constexpr int redirects[] = {301, 302, 303, 307, 308};
    if (std::find(std::begin(redirects), std::end(redirects), outcome.statusCode) == std::end(redirects))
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
    curl_easy_setopt(easy, CURLOPT_URL, location);
    if (outcome.statusCode != 307 && outcome.statusCode != 308)
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    return true;
}

int UploadTransfer::defaultPort(const QUrl& url)
{
    return url.scheme() == QLatin1String("https") ? 443 : 80;
}

void UploadTransfer::configure(CURL* easy, curl_slist* headers)
{
    curl_easy_setopt(easy, CURLOPT_URL, url_.toEncoded().constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Like the application's network manager, no proxy from the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // An abort while the host name is still being resolved must not wait for the resolver, or
    // the owner's thread would wait in the destructor.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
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
    if (!outcome.refusedRedirect.isEmpty())
        errorString_ = QStringLiteral("Redirect to another host refused: %1").arg(outcome.refusedRedirect.toDisplayString());
    else if (outcome.timedOut)
        errorString_ = QStringLiteral("Operation timed out: nothing sent or received for %1 ms").arg(timeout_.count());
    else if (outcome.curlCode != CURLE_OK)
        errorString_ = outcome.curlError;
    else if (statusCode_ < 200 || statusCode_ >= 300)
        errorString_ = QStringLiteral("Error transferring %1 - server replied: %2")
                           .arg(url_.toDisplayString())
                           .arg(statusCode_);
    emit finished();
}

// The report carries the count of when it was posted: read later, a fast transfer would report
// only its end, and so no progress at all.
void UploadTransfer::postProgress(qint64 written)
{
    if (progressPending_.exchange(true))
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
            if (length <= 0) // the file shrank or cannot be read: the body cannot be completed
                return CURL_READFUNC_ABORT;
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
    if (transfer->received_.size() + length > answerLimit)
        return 0; // ends the transfer with an error
    transfer->received_.append(data, length);
    return size_t(length);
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
            if (now - transfer->lastProgressNs_ >= progressIntervalNs || ulNow == transfer->bodySize_) {
                transfer->lastProgressNs_ = now;
                transfer->postProgress(ulNow);
            }
        }
    }
    return transfer->cancelled_ ? 1 : 0;
}
