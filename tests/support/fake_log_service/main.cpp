// The fake analytics log service as a program, for trying the application by hand:
//   fake_log_service            prints its two addresses, then one line per request
// Point VANTELOR_ANALYTICS_URL and VANTELOR_ANALYTICS_FALLBACK_URL at the addresses (and, to try
// them, the VANTELOR_ANALYTICS_CONFIG/_AD/_UPDATE/_SHARE_URL services; those get the fake's
// envelope answer unless answerPath() is scripted).

#include "FakeLogService.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTimer>

#include <cstdio>

using testing_support::FakeLogService;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FakeLogService service;
    std::printf("primary %s\nfallback %s\n", qPrintable(service.url(FakeLogService::Primary)),
                qPrintable(service.url(FakeLogService::Fallback)));
    std::fflush(stdout);

    int reported = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QList<FakeLogService::Request> requests = service.requests();
        for (; reported < requests.size(); ++reported) {
            const FakeLogService::Request& r = requests.at(reported);
            if (r.pathOnly() != "/app_logs") {
                // The JSON services and the share log: the request and what it carried.
                const QByteArray content = QJsonDocument(r.formContent()).toJson(QJsonDocument::Compact);
                std::printf("%s %s %s %s\n", r.port == FakeLogService::Primary ? "primary" : "fallback", r.method.constData(),
                            r.path.constData(), r.body.startsWith("content=") ? content.constData() : r.body.constData());
                std::fflush(stdout);
                continue;
            }
            const FakeLogService::Envelope& e = r.envelope;
            const auto* key = e.logEntry.at({2, 1});
            const auto* sessions = e.logEntry.at({7});
            const auto* messages = e.logEntry.at({6});
            std::printf("%s %s %s serial=%d length=%d valid=%s%s key=%s sessions=%lld messages=%lld activation=%s\n",
                        r.port == FakeLogService::Primary ? "primary" : "fallback", r.method.constData(),
                        r.path.constData(), e.serialNum, e.length, e.valid ? "yes" : "no",
                        e.valid ? "" : qPrintable(QStringLiteral(" (%1)").arg(e.problem)),
                        key ? qPrintable(key->text()) : "-", sessions ? qint64(sessions->elements.size()) : -1,
                        messages ? qint64(messages->elements.size()) : -1, e.logEntry.at({5}) ? "yes" : "no");
            std::fflush(stdout);
        }
    });
    poll.start(100);
    return app.exec();
}
