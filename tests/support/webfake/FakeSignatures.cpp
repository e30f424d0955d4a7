#include "FakeSignatures.h"

#include <QCryptographicHash>

#include <optional>

namespace {

QByteArray md5Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

QString text(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    return {};
}

} // namespace

QString FakeSignatures::requestKey(const QString& identity, const QString& type)
{
    QByteArray s = md5Hex(identity.toUtf8() + "client#!vorpa.net") + type.toUtf8();
    const QByteArray original = s;
    const int pairs[][2] = {{1, 5}, {2, 30}, {3, 15}};
    for (const auto& pair : pairs) {
        s[pair[0]] = original[pair[1]];
        s[pair[1]] = original[pair[0]];
    }
    return QString::fromLatin1(md5Hex(s));
}

QString FakeSignatures::registrationSign(const QJsonObject& request)
{
    const QByteArray signed_ = text(request.value("bid")).toUtf8() + "!Qwpe42&$RT_MZX$#(jwpeq7&FB^$VQ811m"
                               + text(request.value("sid")).toUtf8() + text(request.value("aid")).toUtf8()
                               + text(request.value("appid")).toUtf8();
    return QString::fromLatin1(md5Hex(signed_));
}

std::optional<bool> FakeSignatures::check(const QString& path, const QString& action, const QJsonObject& request)
{
    const QString key = request.value("key").toString();
    if (path == QLatin1String("/api/mobile.php")) {
        const bool byLogin = action == QLatin1String("login") || action == QLatin1String("signup")
                             || action == QLatin1String("verifyEmail");
        const QString identity = text(request.value(byLogin ? "login" : "bid"));
        return request.value("type") == QJsonValue(10) && key == requestKey(identity, "10");
    }
    if (path == QLatin1String("/bus/photo/enroll.php"))
        return request.value("type") == QJsonValue("12") && key == requestKey(text(request.value("bid")), "12");
    if (path == QLatin1String("/durnix/video/sync_info/from_app"))
        return request.value("sign").toString() == registrationSign(request);
    return std::nullopt;
}
