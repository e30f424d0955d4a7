#include "FakeServerCertificate.h"

#include <QSslCertificate>
#include <QSslKey>

namespace {

// Made once with openssl (EC P-256, valid from 2000 to 2100); its key is of no use elsewhere.
const char certificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBgDCCASagAwIBAgIBATAKBggqhkjOPQQDAjAYMRYwFAYDVQQDDA12YW50ZWxv
ci50ZXN0MCAXDTAwMDEwMTAwMDAwMFoYDzIxMDAwMTAxMDAwMDAwWjAYMRYwFAYD
VQQDDA12YW50ZWxvci50ZXN0MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEbbW3
AUnz01t5Yci1HLT6XoyIGn+TAxW5XJFwvrsX0fM22mFGTooR2w8lIK1p6O6l1k57
OZz/39arw4Xcnw3RkKNfMF0wDwYDVR0TAQH/BAUwAwEB/zAdBgNVHQ4EFgQUWE/r
VEdE7hx1ELXytOzIkacEpTAwKwYDVR0RBCQwIoIPKi52YW50ZWxvci50ZXN0ggls
b2NhbGhvc3SHBH8AAAEwCgYIKoZIzj0EAwIDSAAwRQIgRKgRN8mjFjwwvVFw6niE
EtM9DvR0Tz44l2x2FCOT0JACIQCJdb1STi+mPsYrxEMUxY2deDhMbbDtK3/wPIPS
mbso7g==
-----END CERTIFICATE-----
)";

const char privateKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg6/k/kqtX79bfXX2F
Lo2/Fg/7e9WXOL5qrGbOEAGw6XOhRANCAARttbcBSfPTW3lhyLUctPpejIgaf5MD
FblckXC+uxfR8zbaYUZOihHbDyUgrWno7qXWTns5nP/f1qvDhdyfDdGQ
-----END PRIVATE KEY-----
)";

} // namespace

QByteArray FakeServerCertificate::pem()
{
    return QByteArray(certificate);
}

QSslConfiguration FakeServerCertificate::serverConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(pem()));
    configuration.setPrivateKey(QSslKey(QByteArray(privateKey), QSsl::Ec));
    return configuration;
}
