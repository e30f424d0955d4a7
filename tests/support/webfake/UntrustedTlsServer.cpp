#include "UntrustedTlsServer.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>

namespace {

// Made once with openssl (EC P-256, valid from 2000 to 2100); its key is of no use elsewhere.
const char certificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBYjCCAQegAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w
LjEwIBcNMDAwMTAxMDAwMDAwWhgPMjEwMDAxMDEwMDAwMDBaMBQxEjAQBgNVBAMM
CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABHXKAOIornJfggF9
WmCqedDb4FJHPJQCMKJ6HaqUEDaCcjs1qBzDLTfptWFxmmCc2LeO5JYwzQVkd1OP
rXcy/dCjSDBGMBoGA1UdEQQTMBGHBH8AAAGCCWxvY2FsaG9zdDAJBgNVHRMEAjAA
MB0GA1UdDgQWBBSWgcVQXpgq8VSnGZNkdTMpI2b4qDAKBggqhkjOPQQDAgNJADBG
AiEAsRbLLFMXaLHlgPmVaWZ9Iw3LLoxvLdKZOgJBnbtt4pACIQDmsUSSI6zlSovQ
hoH8C1S8C9/FuzKEIINE6dhTZiR8wA==
-----END CERTIFICATE-----
)";

const char privateKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg95gurBOpfLcemjVR
sRwumEezAXG68+RhR4JU+7uUlfShRANCAAR1ygDiKK5yX4IBfVpgqnnQ2+BSRzyU
AjCieh2qlBA2gnI7Nagcwy036bVhcZpgnNi3juSWMM0FZHdTj613Mv3Q
-----END PRIVATE KEY-----
)";

} // namespace

UntrustedTlsServer::UntrustedTlsServer() = default;

UntrustedTlsServer::~UntrustedTlsServer()
{
    thread_.stop();
}

bool UntrustedTlsServer::start()
{
    server_ = new QSslServer;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(QByteArray(certificate)));
    configuration.setPrivateKey(QSslKey(QByteArray(privateKey), QSsl::Ec));
    server_->setSslConfiguration(configuration);
    thread_.start(server_, QStringLiteral("untrusted-tls-server"));
    thread_.run([this] { port_ = server_->listen(QHostAddress::LocalHost) ? server_->serverPort() : 0; });
    return port_ != 0;
}

QString UntrustedTlsServer::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(port_);
}
