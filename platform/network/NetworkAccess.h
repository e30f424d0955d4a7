#pragma once

class QNetworkAccessManager;

// The application's one QNetworkAccessManager. It lives on the main thread and is created there on
// first use; web-API requests are made through it, and uploads (sent by libcurl) share its cookie
// jar. It keeps no cache and follows redirects only to the same scheme, host and port.
class NetworkAccess {
public:
    static QNetworkAccessManager& shared();
};
