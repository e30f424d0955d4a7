/*
 * Runs one GET request per start() and routes its end to the subclass or the delegate. start()
 * reads the reply through a BoundedReplyReader and schedules a deadline tagged with a request
 * number. replyFinished() hands an HTTP answer to requestFinished() and anything else to
 * requestFailed(), while an oversized body or a passed deadline goes through abandon(). Both
 * report paths clear loading_ and call the delegate last, since it may delete the service.
 */
#include "ServiceBase.h"

#include "BoundedReplyReader.h"
#include "EnvironmentProxyFactory.h"
#include "GlobalFunction.h"
#include "HttpDefaults.h"
#include "NetworkAccess.h"
#include "Scheduler.h"

#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

namespace {

// Both limits are shared by every service and are read when a request starts, so changing them
// affects only later requests.
std::chrono::milliseconds timeout = std::chrono::seconds(10);
// Three inactivity periods: a healthy answer (a few kilobytes) is in long before, even on a slow
// mobile network, while a user behind a busy indicator is not kept waiting much longer.
std::chrono::milliseconds deadline = std::chrono::seconds(30);

QString userAgent()
{
    const QString configured = HttpDefaults::defaultUserAgentString();
    return configured.isEmpty() ? GlobalFunction::sharedGlobalFunction().protocalUserAgent() : configured;
}

// An HTTP status other than 2xx still carries an answer; the template reads it like any other.
bool isHttpAnswer(const QNetworkReply& reply)
{
    // Without an HTTP status, no answer came from the server at all, as after a refused connection
    // or a time-out.
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const int error = reply.error();
    // Qt reports HTTP error statuses as NetworkError values in 201–299 (content) and 401–499
    // (server), so a 404 or 500 still counts as an answer; protocol errors (301–399) and
    // connection errors do not.
    return error == QNetworkReply::NoError || (error >= 201 && error <= 299) || (error >= 401 && error <= 499);
}

} // namespace

ServiceBase::ServiceBase(const QString& encodedAddress, QObject* parent)
    : QObject(parent)
    , address_(encodedAddress.isEmpty() ? QUrl() : QUrl::fromEncoded(encodedAddress.toUtf8(), QUrl::TolerantMode))
{
}

ServiceBase::~ServiceBase()
{
    cancel();
}

void ServiceBase::setRequestTimeout(std::chrono::milliseconds value)
{
    timeout = value;
}

std::chrono::milliseconds ServiceBase::requestTimeout()
{
    return timeout;
}

void ServiceBase::setRequestDeadline(std::chrono::milliseconds value)
{
    deadline = value;
}

std::chrono::milliseconds ServiceBase::requestDeadline()
{
    return deadline;
}

QNetworkRequest ServiceBase::constructureRequest() const
{
    QNetworkRequest request(address_);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The transfer time-out fires only while no bytes arrive; the overall deadline is scheduled
    // separately in start().
    request.setTransferTimeout(int(timeout.count()));
    // An answer from elsewhere could pass for the service's own; the log-in address carries the
    // password's digest.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

void ServiceBase::start()
{
    if (address_.isEmpty())
        return;
    // A second start() first drops the running reply, so only the newest request can report.
    dropReply();
    reply_ = NetworkAccess::shared().get(constructureRequest());
    reader_ = new BoundedReplyReader(reply_, maximumAnswerBytes, reply_);
    connect(reader_, &BoundedReplyReader::finished, this, &ServiceBase::replyFinished);
    // Each start takes a new number and the scheduled call carries it, so an older request's
    // deadline finds a different number and does nothing.
    const quint64 number = ++requestNumber_;
    Scheduler::current().schedule(deadline, this, [this, number] { deadlinePassed(number); });
    loading_ = true;
}

void ServiceBase::cancel()
{
    dropReply();
    loading_ = false;
}

void ServiceBase::dropReply()
{
    // The reader is disconnected first, so the finished signal caused by abort() never reaches
    // replyFinished().
    if (reader_)
        reader_->disconnect(this);
    if (!reply_)
        return;
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void ServiceBase::replyFinished()
{
    QNetworkReply* reply = reply_;
    // Only the current reader's signal counts; one from a reader already dropped or replaced is
    // ignored.
    if (!reply || !reader_ || sender() != reader_)
        return;
    if (reader_->isOversized()) {
        abandon(ServiceError::oversizedAnswer());
        return;
    }
    // reply_ is cleared before the subclass runs, so if the delegate deletes the service, cancel()
    // finds no reply to abort and the pending deadline finds nothing to end.
    reply_ = nullptr;
    reply->deleteLater();
    const QByteArray body = reader_->body();
    if (isHttpAnswer(*reply)) {
        requestFinished(body);
    } else {
        qWarning().noquote() << QStringLiteral("\n********** requestFailed:%1\n").arg(QString::fromUtf8(body));
        requestFailed(ServiceError::fromReply(reply->error(), reply->errorString(),
                                              EnvironmentProxyFactory::isProxied(reply->url())));
    }
}

void ServiceBase::deadlinePassed(quint64 requestNumber)
{
    // reply_ is null once the answer was handled or the request cancelled, so a late deadline does
    // nothing.
    if (reply_ && requestNumber == requestNumber_)
        abandon(ServiceError::deadlinePassed());
}

void ServiceBase::abandon(const ServiceError& error)
{
    qWarning().noquote() << QStringLiteral("\n********** requestFailed:%1\n").arg(error.localizedDescription());
    dropReply();
    requestFailed(error);
}

void ServiceBase::requestFinished(const QByteArray&)
{
    loading_ = false;
    if (ServiceBaseDelegate* delegate = delegate_.get())
        delegate->serviceFinished(this);
}

void ServiceBase::requestFailed(const ServiceError& error)
{
    loading_ = false;
    if (ServiceBaseDelegate* delegate = delegate_.get())
        delegate->serviceFailed(this, error);
}

std::optional<QJsonObject> ServiceBase::answerObject(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject())
        return document.object();
    // The failure is reported here, so a subclass that gets nullopt must return at once without
    // calling the base.
    requestFailed(ServiceError::unreadableAnswer());
    return std::nullopt;
}

QString ServiceBase::commonErrorNoticeText(const ServiceError& error, const QString& defaultText)
{
    switch (error.code()) {
    case ServiceError::notConnectedToInternet:
        return QStringLiteral("网络连接异常");
    case ServiceError::timedOut:
        return QStringLiteral("请求超时");
    case ServiceError::badProxyCredentials:
        return QStringLiteral("代理服务器需要身份验证");
    case ServiceError::proxyConnectionFailure:
        return QStringLiteral("代理服务器连接失败");
    default:
        return defaultText;
    }
}

void ServiceBase::CommonErrorNotice(const ServiceError& error, ViewController* controller,
                                    const QString& defaultText) const
{
    GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(commonErrorNoticeText(error, defaultText), controller);
}

QString ServiceBase::queryComponent(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString ServiceBase::jsonText(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString ServiceBase::valueText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        const qint64 whole = value.toInteger();
        // Whole numbers print without a fraction: 12.0 gives "12", 1.5 gives "1.5"; true gives
        // "1".
        return double(whole) == number ? QString::number(whole) : QString::number(number, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return {};
    }
}

qint64 ServiceBase::integerValue(const QJsonValue& value, qint64 fallback)
{
    if (value.isDouble())
        return qint64(value.toDouble());
    if (value.isString()) {
        // A number is truncated toward zero (3.9 gives 3); for text, leading spaces and a sign are
        // allowed and the rest ignored: " -42abc" gives -42, "abc" gives fallback.
        static const QRegularExpression leadingNumber(QStringLiteral("^\\s*([+-]?\\d+)"));
        const QRegularExpressionMatch match = leadingNumber.match(value.toString());
        if (match.hasMatch())
            return match.captured(1).toLongLong();
    }
    return fallback;
}

qint32 ServiceBase::answerCode(const QJsonObject& answer)
{
    // A missing or non-numeric code gives -1, the same value the services start with.
    return qint32(integerValue(answer.value(QStringLiteral("code")), -1));
}
