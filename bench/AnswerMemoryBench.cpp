// Log-in attempts against a fake web API (on a thread of this process) whose answer is 100 MB
// long, alternately with a Content-Length and in chunks, and the process's resident memory after
// each. Prints one JSON line. The fake makes its answer as it sends it and holds at most a few
// hundred KiB of it, so what grows is the client's.
// Usage: vantelor-answer-memory-bench [attempts (8)] [answer MB (100)]
#include "FakeWebServer.h"
#include "LoginService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTextStream>

namespace {

class Outcome : public ServiceBaseDelegate {
public:
    void serviceFinished(ServiceBase*) override { answered = true; }
    void serviceFailed(ServiceBase*, const ServiceError&) override { answered = true; }
    bool answered = false;
};

// "VmRSS" (resident now) or "VmHWM" (the peak so far) of this process.
long memoryKb(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

bool runUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int attempts = argc > 1 ? QByteArray(argv[1]).toInt() : 8;
    const qint64 answerBytes = (argc > 2 ? QByteArray(argv[2]).toLongLong() : 100) * 1000 * 1000;

    FakeWebServer server;
    if (!server.start())
        return 1;
    server.useForServices();
    // Warms up the network stack, so that its one-time allocations are not counted.
    server.answer("/api/mobile.php", FakeResponse::json(R"({"code":0,"user":{"bid":1}})"));
    {
        LoginService service("a@b.c", "p");
        Outcome outcome;
        service.setDelegate(&outcome);
        service.start();
        runUntil([&] { return outcome.answered; }, 10000);
    }

    const long before = memoryKb("VmRSS");
    QStringList after;
    QStringList taken;
    for (int i = 0; i < attempts; ++i) {
        server.clearRequests();
        server.answer("/api/mobile.php", FakeResponse::stream(answerBytes, i % 2 == 1));
        LoginService service("a@b.c", "p");
        Outcome outcome;
        service.setDelegate(&outcome);
        service.start();
        if (!runUntil([&] { return outcome.answered; }, 60000) || !runUntil([&] { return server.openRequests() == 0; }, 60000))
            return 1;
        after << QString::number(memoryKb("VmRSS"));
        taken << QString::number(server.requests().value(0).answerBytesSent);
    }
    QTextStream(stdout) << QStringLiteral(R"({"attempts":%1,"answer_bytes":%2,"rss_before_kb":%3,"rss_after_kb":[%4],)"
                                          R"("growth_kb":%5,"peak_rss_kb":%6,"answer_bytes_taken":[%7]})")
                               .arg(attempts)
                               .arg(answerBytes)
                               .arg(before)
                               .arg(after.join(','))
                               .arg(after.isEmpty() ? 0 : after.last().toLong() - before)
                               .arg(memoryKb("VmHWM"))
                               .arg(taken.join(','))
                        << Qt::endl;
    return 0;
}
