#pragma once

class QNetworkAccessManager;

// The application's one QNetworkAccessManager. It lives on the main thread and is created there on
// first use; web-API requests are made through it, and uploads (sent by libcurl) share its cookie
// jar. It keeps no cache, follows redirects only to the same scheme, host and port, and goes out
// through the proxy EnvironmentProxyFactory gives, as the uploads and analytics do (CurlProxy).
class NetworkAccess {
public:
    static QNetworkAccessManager& shared();

    // Closes the shared manager's kept-alive connections and deletes it with its open replies, so
    // that its HTTP thread has ended before the application object is destroyed (left to the
    // application's own teardown, that thread may run on into static destruction). A later
    // shared() makes a new one.
    static void release();
};
