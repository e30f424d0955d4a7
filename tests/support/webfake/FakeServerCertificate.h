#pragma once

#include <QByteArray>
#include <QSslConfiguration>

// The certificate of a FakeWebServer that clients are to trust: for every host under
// vantelor.test, localhost and 127.0.0.1, signed by itself. A client trusts it where its PEM text
// is among its trusted certificates (NameServiceSandbox::trustCertificates for libcurl).
class FakeServerCertificate {
public:
    static QByteArray pem();
    // A server's configuration that offers the certificate.
    static QSslConfiguration serverConfiguration();
};
