#pragma once

#include "ServingThread.h"

#include <QString>

class QSslServer;

// A server on 127.0.0.1 that speaks TLS with a certificate nobody trusts (signed by itself, for
// 127.0.0.1), from a thread of its own. It takes connections and offers its certificate, and
// answers nothing: a client that checks certificates gives up at the handshake.
class UntrustedTlsServer {
public:
    UntrustedTlsServer();
    ~UntrustedTlsServer();

    UntrustedTlsServer(const UntrustedTlsServer&) = delete;
    UntrustedTlsServer& operator=(const UntrustedTlsServer&) = delete;

    bool start();
    // "https://127.0.0.1:<port>"
    QString baseUrl() const;

private:
    QSslServer* server_ = nullptr; // owned by thread_
    ServingThread thread_;
    quint16 port_ = 0;
};
