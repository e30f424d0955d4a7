/*
 * Turns a network failure or an unreadable, oversized or late answer into one of the few codes the
 * screens know, keeping the text for logs and notices.
 */
#include "ServiceError.h"

ServiceError::ServiceError(int code, QString description)
    : code_(code)
    , description_(std::move(description))
{
}

ServiceError ServiceError::fromReply(QNetworkReply::NetworkError error, const QString& description, bool throughProxy)
{
    // Checked before the switch because the same two errors mean something else without a proxy:
    // through one, a refused connection or unknown host gives 306; directly, they give -1004 and
    // -1009.
    if (throughProxy && (error == QNetworkReply::ConnectionRefusedError || error == QNetworkReply::HostNotFoundError))
        return {proxyConnectionFailure, description};
    switch (error) {
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return {badProxyCredentials, description};
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
        return {proxyConnectionFailure, description};
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return {timedOut, description};
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return {notConnectedToInternet, description};
    case QNetworkReply::ConnectionRefusedError:
        return {cannotConnectToHost, description};
    case QNetworkReply::RemoteHostClosedError:
        return {networkConnectionLost, description};
    // Every error not listed, such as a protocol or content error, falls back to -1011.
    default:
        return {badServerResponse, description};
    }
}

ServiceError ServiceError::unreadableAnswer()
{
    return {badServerResponse, QStringLiteral("The server's answer could not be read.")};
}

ServiceError ServiceError::oversizedAnswer()
{
    return {badServerResponse, QStringLiteral("The server's answer is too long.")};
}

// Uses the same -1001 as Qt's time-out, so commonErrorNoticeText shows the same notice for both.
ServiceError ServiceError::deadlinePassed()
{
    return {timedOut, QStringLiteral("The request timed out.")};
}
