#pragma once

#include "DelegatePointer.h"
#include "ServiceBaseDelegate.h"
#include "ServiceError.h"

#include <QJsonObject>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <optional>

class BoundedReplyReader;
class QNetworkReply;
class ViewController;

// One GET request of the web API, the photo interface or the mobile-game site. A subclass builds
// the whole address in its constructor (query components already percent-encoded), reads the
// answer in requestFinished() and then passes the call on to the base, which tells the delegate.
// Lives on the main thread; deleting a service cancels its request.
class ServiceBase : public QObject {
    Q_OBJECT
public:
    ~ServiceBase() override;

    void start();
    // Stops the request; the delegate hears nothing more of it.
    void cancel();

    bool loading() const { return loading_; }
    qint32 code() const { return code_; }
    void setCode(qint32 code) { code_ = code; }
    QString msg() const { return msg_; }
    void setMsg(const QString& msg) { msg_ = msg; }
    ServiceBaseDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ServiceBaseDelegate* delegate) { delegate_.reset(delegate); }
    QUrl requestAddress() const { return address_; }
    QNetworkReply* request() const { return reply_; }

    QNetworkRequest constructureRequest() const;

    // The text a screen shows for a failed request: "请求超时" for a time-out, "网络连接异常" for
    // a missing connection, what the proxy did for a proxy's failure, otherwise the screen's own
    // default text.
    static QString commonErrorNoticeText(const ServiceError& error, const QString& defaultText);
    // Shows that text in the controller's top-of-screen error banner.
    void CommonErrorNotice(const ServiceError& error, ViewController* controller, const QString& defaultText) const;

    // Inactivity time-out of every request (10 s unless changed).
    static void setRequestTimeout(std::chrono::milliseconds timeout);
    static std::chrono::milliseconds requestTimeout();
    // Time a request may take as a whole, however steadily its bytes arrive (30 s unless changed).
    static void setRequestDeadline(std::chrono::milliseconds deadline);
    static std::chrono::milliseconds requestDeadline();
    // No answer of these services comes near this size; a longer one is refused as unreadable as
    // soon as its declared length or its bytes pass it, so that no more of it is read.
    static constexpr qint64 maximumAnswerBytes = 2 * 1024 * 1024;

    // A number, or a text starting with one, as an integer; fallback for anything else.
    static qint64 integerValue(const QJsonValue& value, qint64 fallback);

protected:
    // encodedAddress: the full address, every query component percent-encoded by the caller.
    explicit ServiceBase(const QString& encodedAddress, QObject* parent = nullptr);

    // Reads the answer; overrides end by calling the base, which tells the delegate. Nothing of
    // the service may be touched after that call: the delegate may delete it.
    virtual void requestFinished(const QByteArray& body);
    virtual void requestFailed(const ServiceError& error);

    // The answer as a JSON object; any other body is reported to the delegate as a failure and
    // gives nothing, in which case the subclass stops at once.
    std::optional<QJsonObject> answerObject(const QByteArray& body);

    // Building blocks of the addresses.
    static QString queryComponent(const QString& text);
    static QString jsonText(const QJsonObject& object);
    static QString valueText(const QJsonValue& value);
    // The answer's "code"; -1 when it has none.
    static qint32 answerCode(const QJsonObject& answer);

private:
    void replyFinished();
    void deadlinePassed(quint64 requestNumber);
    // Ends the running request and reports the error to the delegate.
    void abandon(const ServiceError& error);
    void dropReply();

    QUrl address_;
    QPointer<QNetworkReply> reply_;
    QPointer<BoundedReplyReader> reader_; // owned by reply_
    // Counts the requests started, so that the deadline of an earlier one is passed over.
    quint64 requestNumber_ = 0;
    DelegatePointer<ServiceBaseDelegate> delegate_;
    bool loading_ = false;
    qint32 code_ = 0;
    QString msg_;
};
