#pragma once

#include <QString>

// Base URLs (scheme included, no trailing slash) of the outside services. Each has a compiled-in
// default, which an environment variable of the same purpose overrides (tests point them at fakes
// on 127.0.0.1).
class ServiceUrls {
public:
    static QString webApi();            // VANTELOR_WEB_API_URL: mobile interface, personal pages
    static QString photo();             // VANTELOR_PHOTO_URL: photo interface and picture uploads
    static QString gameSite();          // VANTELOR_GAME_SITE_URL: mobile-game site
    static QString betaUpdate();        // VANTELOR_BETA_UPDATE_URL: beta-update server
    static QString analytics();         // VANTELOR_ANALYTICS_URL: analytics log service
    static QString analyticsFallback(); // VANTELOR_ANALYTICS_FALLBACK_URL

    // The value of an environment variable, or the default when it is unset or empty.
    static QString fromEnvironment(const char* variable, const QString& fallback);
};
