/*
 * Holds one process-wide session object, together with the bid rule and the signing hash that go
 * with it.
 */
#include "AppGlobalVar.h"

#include "StringMD5.h"

#include <utility>

AppGlobalVar& AppGlobalVar::sharedAppGlobalVar()
{
    static AppGlobalVar session;
    return session;
}

bool AppGlobalVar::isValidBid(const QString& bid)
{
    if (bid.isEmpty())
        return false;
    for (QChar c : bid) {
        // Only ASCII 0 to 9 pass, and digits of other scripts fall outside this range and are
        // refused.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool AppGlobalVar::setBid(const QString& v)
{
    // An empty bid is accepted and clears the stored one.
    if (!v.isEmpty() && !isValidBid(v))
        return false;
    bid_ = v;
    return true;
}

void AppGlobalVar::cleanDataForLogout()
{
    account_.clear();
    password_.clear();
    isLogin_ = false;
    userIconUrl_.clear();
    nickName_.clear();
    bid_.clear();
    personalSpace_.clear();
}

QString AppGlobalVar::mixStrHashWithBid(const QString& bid, const QString& key)
{
    const QString s = StringMD5::MD5Hash(bid + QStringLiteral("client#!vorpa.net")) + key;
    QString m = s;
    // Each pair swaps two characters of the 32-digit hex digest and reads from the unchanged s, so
    // index 1 takes s[5] and index 5 takes s[1].
    for (const auto& [a, b] : {std::pair{1, 5}, std::pair{2, 30}, std::pair{3, 15}}) {
        m[a] = s[b];
        m[b] = s[a];
    }
    return StringMD5::MD5Hash(m);
}
