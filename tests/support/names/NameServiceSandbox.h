#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Runs a test again in a child process that has a mount namespace of its own, where the test lays
// name-service files of its own over the machine's (/etc/hosts, /etc/nsswitch.conf,
// /etc/resolv.conf), or a CA bundle of its own, without changing them for anyone else. Needs root
// or CAP_SYS_ADMIN; where the namespace is refused the test is skipped.
//
//     TEST(Suite, Case)
//     {
//         if (!NameServiceSandbox::isInside())
//             return NameServiceSandbox::runThisTestInside();
//         ASSERT_TRUE(NameServiceSandbox::useHostsOnly({{"direct.example.test", "127.0.0.1"}}));
//         ...
//     }
class NameServiceSandbox {
public:
    using Hosts = QList<QPair<QString, QString>>; // name, address

    // This process is the child, inside its namespace.
    static bool isInside();
    // Runs the current test in a child process inside a namespace of its own and fails the test
    // when it does not pass there.
    static void runThisTestInside();

    // Inside only. Names resolve from a hosts file holding localhost and these names alone.
    static bool useHostsOnly(const Hosts& hosts);
    // Inside only. Names other than localhost are asked of the name server at this address.
    static bool useNameServer(const QString& address);
    // Inside only. libcurl trusts these certificates (PEM text): they are laid over the machine's CA
    // bundle, /etc/ssl/certs/ca-certificates.crt, the file it takes its trusted certificates from.
    static bool trustCertificates(const QByteArray& certificates);

private:
    static bool useFiles(const QByteArray& hosts, const QByteArray& hostsSources, const QByteArray& resolver);
    static bool bindOver(const QString& file, const QByteArray& contents, const char* target);
};
