#pragma once

#include <QNetworkReply>
#include <QString>

// Why a web-API request failed. code follows the URL-loading error codes the screens know:
// -1001 timed out, -1009 no connection, -1004 the host refused, -1005 the connection was lost,
// -1011 the server's answer could not be read; and the HTTP stack's for a proxy: 306 the proxy
// failed (could not be reached or used), 307 it asked for credentials it was not given.
class ServiceError {
public:
    static constexpr int proxyConnectionFailure = 306;
    static constexpr int badProxyCredentials = 307;
    static constexpr int timedOut = -1001;
    static constexpr int cannotConnectToHost = -1004;
    static constexpr int networkConnectionLost = -1005;
    static constexpr int notConnectedToInternet = -1009;
    static constexpr int badServerResponse = -1011;

    ServiceError() = default;
    ServiceError(int code, QString description);

    // The error of a reply that ended without an HTTP answer. OperationCanceledError only reaches
    // here from the inactivity time-out: a request cancelled by its owner reports nothing. Through
    // a proxy that serves plain HTTP itself, Qt tells a proxy it cannot reach as it would tell the
    // server: throughProxy makes those errors the proxy's.
    static ServiceError fromReply(QNetworkReply::NetworkError error, const QString& description, bool throughProxy);
    // An answer whose body is not what the service reads.
    static ServiceError unreadableAnswer();
    // An answer longer than any the service reads.
    static ServiceError oversizedAnswer();
    // A request that had not ended by its deadline.
    static ServiceError deadlinePassed();

    int code() const { return code_; }
    QString localizedDescription() const { return description_; }

private:
    int code_ = 0;
    QString description_;
};
