/*
 * Lets a gtest test run itself again in a child process with a mount namespace of its own, where
 * it bind-mounts files of its own over system files. runThisTestInside starts the test binary
 * again, filtered to the current test, and sets an environment variable naming a temporary folder.
 * The child sees that variable through isInside, writes its replacement files into that folder and
 * mounts each one over its target. The parent judges the child by its exit status and output, and
 * skips the test when the child exits with refusedStatus.
 */
#include "NameServiceSandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Set in the child to the folder of its name-service files, which the parent removes once the
// child ended (the child's mounts keep them in use until then).
constexpr char insideVariable[] = "VANTELOR_NAME_SERVICE_SANDBOX";
// The child's exit status when its namespace was refused.
constexpr int refusedStatus = 77;

QString currentTestName()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Builds the exact Suite.Case name that --gtest_filter matches; it needs a test to be running.
    return QString::fromUtf8(test->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(test->name());
}

// The machine's name-service switch with the hosts line replaced.
QByteArray nameServiceSwitch(const QByteArray& hostsSources)
{
    QFile file(QStringLiteral("/etc/nsswitch.conf"));
    // If nsswitch.conf cannot be read the text is empty, and the result is the hosts line alone.
    QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // Every hosts: line is removed together with its newline, wherever it stands, and one new line
    // is appended: "files dns" gives hosts: files dns as the last line.
    text = QString::fromUtf8(text).remove(QRegularExpression(QStringLiteral("(?m)^hosts:.*\\n?"))).toUtf8();
    return text + "hosts: " + hostsSources + '\n';
}

} // namespace

bool NameServiceSandbox::isInside()
{
    return qEnvironmentVariableIsSet(insideVariable);
}

void NameServiceSandbox::runThisTestInside()
{
    const QTemporaryDir files;
    ASSERT_TRUE(files.isValid()) << files.errorString().toStdString();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(insideVariable), files.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child between fork and exec: a namespace of its own, whose mounts never reach
    // the machine's.
    child.setChildProcessModifier([] {
        // If either step fails, the child exits with refusedStatus before exec, which the parent
        // turns into a skip.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(refusedStatus);
    });
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + currentTestName()});
    ASSERT_TRUE(child.waitForStarted(10000));
    // Waits up to five minutes for the child; its merged output is read only after it ends.
    const bool ended = child.waitForFinished(300000);
    const QString output = QString::fromUtf8(child.readAll());
    ASSERT_TRUE(ended) << "the test did not end in its sandbox:\n" << output.toStdString();
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == refusedStatus)
        GTEST_SKIP() << "a mount namespace of its own needs root or CAP_SYS_ADMIN";
    // A pass needs both exit code 0 and gtest's summary of one passed test, so a filter that
    // matched no test does not count.
    EXPECT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                && output.contains(QStringLiteral("[  PASSED  ] 1 test")))
        << "in its sandbox the test ended with " << child.exitCode() << ":\n"
        << output.toStdString();
}

bool NameServiceSandbox::useHostsOnly(const Hosts& hosts)
{
    QByteArray lines;
    for (const auto& [name, address] : hosts)
        lines += address.toUtf8() + ' ' + name.toUtf8() + '\n';
    // With hosts taken from files alone, names missing from the hosts file never reach DNS.
    return useFiles(lines, "files", "nameserver 127.0.0.1\n");
}

bool NameServiceSandbox::useNameServer(const QString& address)
{
    return useFiles({}, "files dns", "nameserver " + address.toUtf8() + '\n');
}

bool NameServiceSandbox::trustCertificates(const QByteArray& certificates)
{
    EXPECT_TRUE(isInside()) << "the machine's CA bundle is never replaced";
    if (!isInside())
        return false;
    const QDir dir(qEnvironmentVariable(insideVariable));
    return bindOver(dir.filePath(QStringLiteral("ca-certificates.crt")), certificates, "/etc/ssl/certs/ca-certificates.crt");
}

bool NameServiceSandbox::useFiles(const QByteArray& hosts, const QByteArray& hostsSources, const QByteArray& resolver)
{
    EXPECT_TRUE(isInside()) << "the machine's name-service files are never replaced";
    if (!isInside())
        return false;
    const QDir dir(qEnvironmentVariable(insideVariable));
    // The three mounts run in order and stop at the first failure, leaving the ones before it in
    // place.
    return bindOver(dir.filePath(QStringLiteral("hosts")), "127.0.0.1 localhost\n::1 localhost\n" + hosts, "/etc/hosts")
           && bindOver(dir.filePath(QStringLiteral("nsswitch.conf")), nameServiceSwitch(hostsSources), "/etc/nsswitch.conf")
           && bindOver(dir.filePath(QStringLiteral("resolv.conf")), resolver, "/etc/resolv.conf");
}

bool NameServiceSandbox::bindOver(const QString& file, const QByteArray& contents, const char* target)
{
    QFile out(file);
    // A failed or short write returns false without a test failure; only a failed mount records
    // one.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(contents) != contents.size())
        return false;
    out.close();
    const bool bound = ::mount(QFile::encodeName(file).constData(), target, nullptr, MS_BIND, nullptr) == 0;
    EXPECT_TRUE(bound) << "cannot lay " << file.toStdString() << " over " << target << ": " << strerror(errno);
    return bound;
}
