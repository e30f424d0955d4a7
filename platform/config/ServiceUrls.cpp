/*
 * Builds each service's base URL from its environment variable, or from the compiled-in default
 * when the variable is empty. Every trailing slash is then stripped, so a path starting with '/'
 * can be appended directly.
 */
#include "ServiceUrls.h"

namespace {
QString trimmed(QString url)
{
    while (url.endsWith('/'))
        url.chop(1);
    return url;
}
} // namespace

QString ServiceUrls::fromEnvironment(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    // An empty variable counts as unset, so it cannot blank a URL; the default is trimmed as well.
    return trimmed(value.isEmpty() ? fallback : value);
}

QString ServiceUrls::webApi()
{
    return fromEnvironment("VANTELOR_WEB_API_URL", QStringLiteral("https://www.vantelor.com"));
}

QString ServiceUrls::photo()
{
    return fromEnvironment("VANTELOR_PHOTO_URL", QStringLiteral("https://photo.vantelor.com"));
}

QString ServiceUrls::gameSite()
{
    return fromEnvironment("VANTELOR_GAME_SITE_URL", QStringLiteral("https://m.vantelor.com"));
}

QString ServiceUrls::betaUpdate()
{
    return fromEnvironment("VANTELOR_BETA_UPDATE_URL", QStringLiteral("https://beta.vantelor.com"));
}

QString ServiceUrls::analytics()
{
    return fromEnvironment("VANTELOR_ANALYTICS_URL", QStringLiteral("http://alog.stelvix.com"));
}

QString ServiceUrls::analyticsFallback()
{
    return fromEnvironment("VANTELOR_ANALYTICS_FALLBACK_URL", QStringLiteral("http://alog2.stelvix.com"));
}
