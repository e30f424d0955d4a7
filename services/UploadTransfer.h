#pragma once

#include "CurlProxy.h"
#include "UploadFailure.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QList>
#include <QNetworkCookieJar>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <thread>

// One HTTP POST whose body is a file framed by bytes before and after it. libcurl sends it on a
// thread of its own, reading the file straight into its buffers, so the body never waits for the
// event loop of the thread that made the transfer. Progress and the end are reported on that
// thread; progress reports come at most every 20 ms and are coalesced (at most one waits in its
// event queue at a time), but the last one, telling the whole body sent, is always delivered. It
// goes out through the proxy Qt's requests to the address would take (CurlProxy).
class UploadTransfer : public QObject {
    Q_OBJECT
public:
    struct Body {
        QByteArray head;
        QString filePath;
        QByteArray tail;
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // headers: sent in this order, besides Host and Content-Length; an empty value leaves out a
    // header libcurl would add by itself. timeout: the longest time without a byte going either way.
    UploadTransfer(const QUrl& url, const Headers& headers, Body body, std::chrono::milliseconds timeout,
                   QObject* parent = nullptr);
    // Stops a running transfer and waits for its thread.
    ~UploadTransfer() override;

    // Time the answer may take as a whole once the body has been sent, however steadily its bytes
    // arrive (by default the inactivity time-out). Set before start().
    void setAnswerDeadline(std::chrono::milliseconds deadline) { answerDeadline_ = deadline; }
    // The jar whose cookies for the address go with the request, and that takes the cookies the
    // answers set (not owned). Set before start().
    void setCookieJar(QNetworkCookieJar* jar) { cookieJar_ = jar; }

    // Opens the file and starts sending; false when the file cannot be read.
    bool start();
    // Ends the transfer at once: finished() is emitted before this returns, as an error.
    void abort();

    bool isFinished() const { return finished_; }
    // The answer's HTTP status; 0 when no answer arrived.
    int statusCode() const { return statusCode_; }
    // The transfer failed or the server answered with an error status.
    bool hasError() const { return !errorString_.isEmpty(); }
    // What went wrong, for the log.
    QString errorString() const { return errorString_; }
    // What went wrong, as the user is told; None when nothing did. A status that says plainly the
    // request was not taken (see isRefusingStatus), so that nothing of the package can be stored
    // there, gives a refusal (UploadFailure::isRefusal), also when the connection broke after it;
    // a request that the proxy or the server's certificate stopped, one that ended before the
    // server (UploadFailure::endedBeforeServer).
    UploadFailure::Kind failure() const { return failure_; }
    QByteArray answer() const { return answer_; }
    qint64 bodySize() const { return bodySize_; }

signals:
    void uploadProgress(qint64 sent, qint64 total);
    void finished();

private:
    struct Cookies {
        QUrl url;
        QByteArray setCookie;
    };
    struct Outcome {
        int curlCode = 0;
        QString curlError;
        int statusCode = 0;
        int connectStatus = 0; // the proxy's answer to this request's CONNECT; 0 without one
        CurlProxy::Route route = CurlProxy::Route::Direct;
        QByteArray answer;
        bool timedOut = false;
        bool answerOverdue = false;
        bool fileUnreadable = false;
        bool answerTooLarge = false;
        QUrl refusedRedirect;
        QUrl redirectedToGet;
        QUrl redirectLoop;
        bool tooManyRedirects = false;
        QList<Cookies> cookies;
    };

    void run();
    Outcome transfer(CURL* easy);
    Outcome sendOnce(CURL* easy);
    bool followRedirect(CURL* easy, Outcome& outcome, int redirects, QSet<QByteArray>& visited);
    static QByteArray requestKey(CURL* easy, const QUrl& url);
    static int defaultPort(const QUrl& url);
    static bool isRefusingStatus(int status);
    static UploadFailure::Kind statusFailure(int status);
    QString repliedText(int status) const;
    static QString curlErrorText(const Outcome& outcome);
    void configure(CURL* easy, curl_slist* headers);
    curl_slist* headerList() const;
    void conclude(const Outcome& outcome);
    void describe(const Outcome& outcome);
    static UploadFailure::Kind curlFailure(const Outcome& outcome);
    static UploadFailure::Kind proxyFailure(const Outcome& outcome);
    void keepCookies(const QList<Cookies>& cookies);
    void postProgress(qint64 written);
    void touch();
    bool isInactive() const;
    bool isAnswerOverdue() const;

    static size_t readBody(char* buffer, size_t size, size_t count, void* self);
    static int seekBody(void* self, curl_off_t offset, int origin);
    static size_t writeAnswer(char* data, size_t size, size_t count, void* self);
    static size_t readHeader(char* data, size_t size, size_t count, void* self);
    static int progressCallback(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                                curl_off_t ulNow);

    const QUrl url_;
    const Headers headers_;
    const Body body_;
    const std::chrono::milliseconds timeout_;
    std::chrono::milliseconds answerDeadline_;
    QPointer<QNetworkCookieJar> cookieJar_;
    QFile file_;
    qint64 bodySize_ = 0;
    QByteArrayList cookieLines_; // the jar's cookies for the address, for libcurl's cookie engine

    // Owned by the sending thread while it runs.
    qint64 readOffset_ = 0;
    QByteArray received_;
    QList<QByteArray> setCookies_;
    bool fileUnreadable_ = false;
    bool answerTooLarge_ = false;
    qint64 bodySentNs_ = 0; // when the whole body had been sent; 0 before
    qint64 lastUp_ = -1;
    qint64 lastDown_ = -1;
    qint64 lastProgressNs_ = 0;
    char errorBuffer_[CURL_ERROR_SIZE] = {};

    CURLM* multi_ = nullptr;
    std::thread thread_;
    std::atomic<bool> cancelled_ = false;
    std::atomic<qint64> lastActivityNs_ = 0;
    std::atomic<bool> progressPending_ = false;

    bool finished_ = false;
    int statusCode_ = 0;
    QString errorString_;
    UploadFailure::Kind failure_ = UploadFailure::None;
    QByteArray answer_;
};
