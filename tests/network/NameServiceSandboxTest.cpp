#include "NameServiceSandbox.h"
#include "TestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <netdb.h>
#include <sys/socket.h>

namespace {

// The address a name resolves to through the system's resolver; empty when it does not resolve.
QString resolved(const char* name)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return {};
    char address[NI_MAXHOST] = {};
    const bool ok = ::getnameinfo(found->ai_addr, found->ai_addrlen, address, sizeof(address), nullptr, 0, NI_NUMERICHOST) == 0;
    ::freeaddrinfo(found);
    return ok ? QString::fromLatin1(address) : QString();
}

// The sandbox's own name-service files are in use while its child runs and go with it, however
// often it runs.
TEST(NameServiceSandbox, NamesResolveInsideAndNothingIsLeftInTheTemporaryFolder)
{
    if (NameServiceSandbox::isInside()) {
        ASSERT_TRUE(NameServiceSandbox::useHostsOnly({{"sandboxed.example.test", "127.0.0.2"}}));
        EXPECT_EQ(resolved("sandboxed.example.test"), QStringLiteral("127.0.0.2"));
        return;
    }
    const QString temporary = testing_support::freshFolder(QStringLiteral("sandbox-temporary"));
    const QByteArray before = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary));
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", before); });
    NameServiceSandbox::runThisTestInside();
    // Temporary folders of this program are named after it (Qt's runtime folder may be there too).
    const QStringList ours{QCoreApplication::applicationName() + QStringLiteral("-*")};
    const QStringList left = QDir(temporary).entryList(ours, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(resolved("sandboxed.example.test").isEmpty()) << "the machine's own files are untouched";
}

} // namespace
