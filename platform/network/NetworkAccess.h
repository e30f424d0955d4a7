#pragma once

class QNetworkAccessManager;

// The application's one QNetworkAccessManager. It lives on the main thread and is created there on
// first use; web-API requests and uploads are all made through it. It keeps no cache and follows
// redirects only to the same scheme, host and port.
class NetworkAccess {
public:
    static QNetworkAccessManager& shared();
};
