#pragma once

#include <QString>

// Process-wide defaults of the web-API requests.
class HttpDefaults {
public:
    static void setDefaultUserAgentString(const QString& userAgent);
    static QString defaultUserAgentString();
};
