#pragma once

class QNetworkAccessManager;

// The application's one QNetworkAccessManager. It lives on the main thread and is created there on
// first use; web-API requests and uploads are all made through it. It keeps no cache.
class NetworkAccess {
public:
    static QNetworkAccessManager& shared();
};
