/*
 * Maps each failure kind to the text the user sees and to a stored name and back. It also groups
 * kinds by whether the server can hold anything of the package. The name table is built once, on
 * first use, and backs both name() and fromName().
 */
#include "UploadFailure.h"

#include <QHash>

namespace {

const QHash<UploadFailure::Kind, QString>& names()
{
    using Failure = UploadFailure;
    // None has no entry, so name(None) is an empty string, and fromName of an empty or unknown
    // name falls back to None.
    static const QHash<Failure::Kind, QString> table{
        {Failure::Cancelled, QStringLiteral("cancelled")},
        {Failure::Connection, QStringLiteral("connection")},
        {Failure::ProxyAuthentication, QStringLiteral("proxyAuthentication")},
        {Failure::Proxy, QStringLiteral("proxy")},
        {Failure::Certificate, QStringLiteral("certificate")},
        {Failure::TimedOut, QStringLiteral("timedOut")},
        {Failure::ServerAnswer, QStringLiteral("serverAnswer")},
        {Failure::UnreadableAnswer, QStringLiteral("unreadableAnswer")},
        {Failure::Refused, QStringLiteral("refused")},
        {Failure::Unanswered, QStringLiteral("unanswered")},
        {Failure::UnreadablePackage, QStringLiteral("unreadablePackage")},
        {Failure::Registration, QStringLiteral("registration")},
        {Failure::MissingAlbum, QStringLiteral("missingAlbum")},
        {Failure::TooLarge, QStringLiteral("tooLarge")},
        {Failure::TooManyRequests, QStringLiteral("tooManyRequests")},
        {Failure::Redirected, QStringLiteral("redirected")},
        {Failure::NotTaken, QStringLiteral("notTaken")},
    };
    return table;
}

} // namespace

QString UploadFailure::text(Kind kind)
{
    switch (kind) {
    case None:
        return {};
    case Cancelled:
        return QStringLiteral("上传已取消");
    case Connection:
        return QStringLiteral("网络连接异常");
    case ProxyAuthentication:
        return QStringLiteral("代理服务器需要身份验证");
    case Proxy:
        return QStringLiteral("代理服务器连接失败");
    case Certificate:
        return QStringLiteral("服务器证书不受信任");
    case TimedOut:
        return QStringLiteral("请求超时");
    case ServerAnswer:
        return QStringLiteral("服务器异常");
    case UnreadableAnswer:
        return QStringLiteral("应答无法识别");
    case Refused:
        return QStringLiteral("服务器拒绝");
    case Unanswered:
        return QStringLiteral("服务器未应答");
    case UnreadablePackage:
        return QStringLiteral("上传文件无法读取");
    case Registration:
        return QStringLiteral("游戏视频同步失败");
    case MissingAlbum:
        return QStringLiteral("相册不存在");
    case TooLarge:
        return QStringLiteral("文件过大");
    case TooManyRequests:
        return QStringLiteral("请求过多");
    case Redirected:
        return QStringLiteral("被重定向");
    case NotTaken:
        return QStringLiteral("服务器拒收");
    }
    // Reached only for a value outside the enumerators, such as a number cast to Kind.
    return {};
}

bool UploadFailure::isRefusal(Kind kind)
{
    // Only kinds by which the server answered that it did not take the package. Connection,
    // TimedOut, ServerAnswer and UnreadableAnswer are left out.
    switch (kind) {
    case Refused:
    case MissingAlbum:
    case TooLarge:
    case TooManyRequests:
    case Redirected:
    case NotTaken:
        return true;
    default:
        return false;
    }
}

bool UploadFailure::endedBeforeServer(Kind kind)
{
    return kind == ProxyAuthentication || kind == Proxy || kind == Certificate;
}

UploadFailure::Kind UploadFailure::forRefusingStatus(int status)
{
    // 413 gives TooLarge, 429 TooManyRequests, 307 or 308 Redirected. Any other status, such as
    // 403, falls to NotTaken. Whether the status is a refusal at all is not checked here.
    switch (status) {
    case 413:
        return TooLarge;
    case 429:
        return TooManyRequests;
    case 307:
    case 308:
        return Redirected;
    default:
        return NotTaken;
    }
}

QString UploadFailure::name(Kind kind)
{
    return names().value(kind);
}

UploadFailure::Kind UploadFailure::fromName(const QString& name)
{
    // QHash::key scans the table for a matching value, giving None when none matches.
    return names().key(name, None);
}
