#include "FakeLogService.h"
#include "SVANEkv.h"
#include "SVANError.h"
#include "SVANEvent.h"
#include "SVANRecordCodec.h"
#include "TallyCrash.h"

#include <AppBundle.h>
#include <TestHelpers.h>
#include <UserDefaults.h>

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>

#include <sys/resource.h>

#include <gtest/gtest.h>

using testing_support::FakeLogService;
using Answer = FakeLogService::Answer;

namespace {

// A helper process starts the analytics component and crashes; the next start sends the record.
class CrashTest : public ::testing::Test {
protected:
    void start(QProcess& helper, const char* mode)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VANTELOR_HOME", home.path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("VANTELOR_ANALYTICS_URL", service.url(FakeLogService::Primary));
        environment.insert("VANTELOR_ANALYTICS_FALLBACK_URL", service.url(FakeLogService::Fallback));
        helper.setProcessEnvironment(environment);
        // It crashes on purpose: no core file of it in the build tree.
        helper.setChildProcessModifier([] {
            const rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none);
        });
        helper.start(QStringLiteral(CRASH_HELPER), {QString::fromLatin1(mode)});
        ASSERT_TRUE(helper.waitForStarted(10000));
    }

    QString cacheFile() const
    {
        return QDir(home.filePath("Caches")).filePath(QStringLiteral(".%1_stelvixCache.plist").arg(AppBundle::identifier()));
    }

    QString envelopeFile() const
    {
        return QDir(home.filePath("Caches")).filePath(QStringLiteral(".%1_stelvix_envelope.log").arg(AppBundle::identifier()));
    }

    // The error records the crashed process left in its cache file.
    QList<std::shared_ptr<stelvix::SVANError>> cachedErrors() const
    {
        QFile file(cacheFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QCborMap body = QCborValue::fromCbor(file.readAll()).toMap().value(QLatin1String("body")).toMap();
        return stelvix::SVANRecordCodec::decodeListOf<stelvix::SVANError>(body.value(QLatin1String("error")).toByteArray())
            .value_or(QList<std::shared_ptr<stelvix::SVANError>>());
    }

    // The crash contexts carried by the envelopes received so far.
    QStringList sentErrors() const
    {
        QStringList contexts;
        for (const FakeLogService::Request& request : service.requests()) {
            const auto* messages = request.envelope.logEntry.at({6});
            for (const auto& message : messages ? messages->elements : QList<testing_support::ThriftValue>()) {
                const auto* errors = message.at({2});
                for (const auto& error : errors ? errors->elements : QList<testing_support::ThriftValue>())
                    contexts << error.at({2})->text();
            }
        }
        return contexts;
    }

    // The values at one path of every element of the envelopes' lists, e.g. the names of the
    // events: lists {6} then {3}, value {1}.
    QStringList sentTexts(std::initializer_list<int> outer, std::initializer_list<int> inner, std::initializer_list<int> leaf) const
    {
        QStringList texts;
        for (const FakeLogService::Request& request : service.requests()) {
            const auto* outerList = request.envelope.logEntry.at(outer);
            for (const auto& element : outerList ? outerList->elements : QList<testing_support::ThriftValue>()) {
                const auto* innerList = element.at(inner);
                for (const auto& item : innerList ? innerList->elements : QList<testing_support::ThriftValue>()) {
                    if (const auto* value = item.at(leaf))
                        texts << value->text();
                }
            }
        }
        return texts;
    }
    QStringList sentEvents() const { return sentTexts({6}, {3}, {1}); }
    QStringList sentPages() const { return sentTexts({7}, {5}, {1}); }

    // The sessions (id, duration in ms) carried by the envelopes received from the given one on.
    QList<std::pair<QString, qint64>> sentSessions(int from = 0) const
    {
        QList<std::pair<QString, qint64>> sessions;
        for (const FakeLogService::Request& request : service.requests().mid(from)) {
            const auto* list = request.envelope.logEntry.at({7});
            for (const auto& session : list ? list->elements : QList<testing_support::ThriftValue>())
                sessions.append({session.at({1})->text(), session.at({4})->integer});
        }
        return sessions;
    }

    // The names of the events and pages in the cache file.
    QStringList cachedNames() const
    {
        QFile file(cacheFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QCborMap cache = QCborValue::fromCbor(file.readAll()).toMap();
        QStringList names;
        const QCborMap body = cache.value(QLatin1String("body")).toMap();
        for (const char* key : {"event", "ekv"}) {
            for (const auto& record : stelvix::SVANRecordCodec::decodeList(body.value(QLatin1String(key)).toByteArray())
                                          .value_or(QList<stelvix::SVANRecord>())) {
                if (const auto event = std::dynamic_pointer_cast<stelvix::SVANEvent>(record))
                    names << event->event_id();
                else if (const auto ekv = std::dynamic_pointer_cast<stelvix::SVANEkv>(record))
                    names << ekv->id();
            }
        }
        for (const auto& view : cache.value(QLatin1String("session")).toMap().value(QLatin1String("page_views")).toArray())
            names << view.toMap().value(QLatin1String("name")).toString();
        return names;
    }

    void killAfter(QProcess& process, const std::function<bool()>& condition)
    {
        EXPECT_TRUE(testing_support::waitUntil(condition, std::chrono::seconds(20)));
        process.kill(); // SIGKILL
        process.waitForFinished(10000);
    }

    QTemporaryDir home;
    FakeLogService service;
};

struct Case {
    const char* mode;
    int endSignal;
    const char* reason;
    bool onMainThread;
    bool sendNextStart;
};

} // namespace

TEST_F(CrashTest, RecordsOfAKilledProcessAreSentOnceByTheNextStart)
{
    QProcess killed;
    start(killed, "file");
    ASSERT_TRUE(testing_support::waitUntil([&] { return killed.readAllStandardOutput().contains("filed"); }, std::chrono::seconds(20)));
    QElapsedTimer sinceFiled;
    sinceFiled.start();
    const QStringList filed{"killed_event", "killed_labelled", "killed_kv", "KilledPage"};
    killAfter(killed, [&] {
        const QStringList cached = cachedNames();
        return std::all_of(filed.cbegin(), filed.cend(), [&](const QString& name) { return cached.contains(name); });
    });
    std::printf("on disk %lld ms after filing\n", static_cast<long long>(sinceFiled.elapsed()));
    ASSERT_EQ(service.requestCount(), 1); // the killed process's launch
    EXPECT_TRUE(sentEvents().isEmpty());

    // The next start sends them; one more start sends nothing of them again.
    QProcess next;
    start(next, "run");
    // Killed once the reply has been taken in: the records have left the cache file and the
    // envelope file is gone. (Killed between the service's acceptance and that, the next start
    // posts the same envelope again, which the service recognises by its GUID.)
    killAfter(next, [&] {
        return sentEvents().size() >= 3 && !sentPages().isEmpty() && cachedNames().isEmpty() && !QFile::exists(envelopeFile());
    });
    QProcess third;
    const int before = service.requestCount();
    start(third, "run");
    killAfter(third, [&] { return service.requestCount() > before; });

    const QStringList events = sentEvents();
    for (const char* name : {"killed_event", "killed_labelled", "killed_kv"})
        EXPECT_EQ(events.count(QLatin1String(name)), 1) << name << ": " << events.join(u',').toStdString();
    EXPECT_EQ(sentPages(), QStringList{QStringLiteral("KilledPage")});
}

// Killed after an idle time: the session ends where the process was last seen alive, not at its
// last record.
TEST_F(CrashTest, KilledSessionEndsWhenItWasLastSeenAlive)
{
    constexpr qint64 idleMs = 6000;
    QProcess killed;
    QElapsedTimer running;
    running.start();
    start(killed, "file");
    ASSERT_TRUE(testing_support::waitUntil([&] { return killed.readAllStandardOutput().contains("filed"); }, std::chrono::seconds(20)));
    const qint64 filedMs = running.elapsed(); // the session began before this
    ASSERT_TRUE(testing_support::waitUntil([&] { return service.requestCount() == 1; }, std::chrono::seconds(20)));
    QThread::msleep(idleMs);
    killed.kill(); // SIGKILL
    killed.waitForFinished(10000);
    const qint64 killedMs = running.elapsed();

    QProcess next;
    start(next, "run");
    killAfter(next, [&] { return !sentSessions().isEmpty(); });
    const auto sessions = sentSessions();
    ASSERT_EQ(sessions.size(), 1);
    const qint64 duration = sessions.first().second;
    std::printf("killed %lld ms after its start, idle for the last %lld ms: session of %lld ms\n",
                static_cast<long long>(killedMs), static_cast<long long>(killedMs - filedMs), static_cast<long long>(duration));
    // Whole seconds, ended at a stamp at most the liveness period (1 s) old: within 2 s.
    EXPECT_GE(duration, killedMs - filedMs - 2000);
    EXPECT_LE(duration, killedMs);
}

// The process dies while the service holds its answer. The next start posts that envelope again
// (same GUID) and, in the same start, what the dead process left besides: its session, its events
// or its crash record. A third start sends nothing of them again.
struct DeathCase {
    const char* mode;
    bool crashes; // else killed once it has filed its events
    friend void PrintTo(const DeathCase& c, std::ostream* os) { *os << c.mode; }
};

class DeathDuringASend : public CrashTest, public ::testing::WithParamInterface<DeathCase> {};

TEST_P(DeathDuringASend, NextStartSendsTheHeldEnvelopeAndTheRest)
{
    const DeathCase c = GetParam();
    service.setDelayMs(60000);
    service.script(FakeLogService::Primary, {Answer::Delay});
    QProcess dying;
    start(dying, c.mode);
    if (c.crashes) {
        ASSERT_TRUE(testing_support::waitUntil([&] { return service.requestCount() == 1; }, std::chrono::seconds(20)));
        dying.write("crash\n");
        ASSERT_TRUE(dying.waitForFinished(30000));
        EXPECT_EQ(dying.exitCode(), SIGSEGV);
    } else {
        ASSERT_TRUE(testing_support::waitUntil([&] { return dying.readAllStandardOutput().contains("filed"); }, std::chrono::seconds(20)));
        killAfter(dying, [&] { return service.requestCount() == 1 && cachedNames().size() == 4; });
    }
    ASSERT_EQ(service.requestCount(), 1); // the launch, never answered
    const QByteArray held = service.requests().first().envelope.guid;

    QProcess next;
    start(next, "run");
    const auto theRest = [&] {
        return !sentSessions(1).isEmpty() && (c.crashes ? !sentErrors().isEmpty() : sentEvents().size() >= 3);
    };
    killAfter(next, [&] { return theRest() && cachedErrors().isEmpty() && cachedNames().isEmpty() && !QFile::exists(envelopeFile()); });
    EXPECT_TRUE(theRest()) << "the dead process's records wait for a later start";
    ASSERT_GE(service.requestCount(), 2);
    EXPECT_EQ(service.requests().at(1).envelope.guid, held); // posted again first
    ASSERT_FALSE(sentSessions(1).isEmpty());
    const QString dead = sentSessions(1).first().first;

    QProcess third;
    const int before = service.requestCount();
    start(third, "run");
    killAfter(third, [&] { return service.requestCount() > before; });
    const auto sessions = sentSessions(1);
    EXPECT_EQ(std::count_if(sessions.cbegin(), sessions.cend(), [&](const auto& s) { return s.first == dead; }), 1);
    if (c.crashes) {
        EXPECT_EQ(sentErrors().size(), 1);
    } else {
        const QStringList events = sentEvents();
        for (const char* name : {"killed_event", "killed_labelled", "killed_kv"})
            EXPECT_EQ(events.count(QLatin1String(name)), 1) << name << ": " << events.join(u',').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Deaths, DeathDuringASend, ::testing::Values(DeathCase{"file", false}, DeathCase{"segv-on-input", true}),
                         [](const auto& info) { return std::string(info.param.crashes ? "Crash" : "Kill"); });

class CrashModes : public CrashTest, public ::testing::WithParamInterface<Case> {};

TEST_P(CrashModes, RecordedAtTheCrashAndSentAtTheNextStart)
{
    const Case c = GetParam();
    QProcess crashing;
    start(crashing, c.mode);
    ASSERT_TRUE(crashing.waitForFinished(30000));
    const QString output = QString::fromUtf8(crashing.readAllStandardOutput());
    EXPECT_EQ(crashing.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(crashing.exitCode(), c.endSignal) << "ended by signal " << crashing.exitCode();
    EXPECT_TRUE(output.contains(QStringLiteral("TallyCrashCatch on main thread: 1"))) << output.toStdString();

    const UserDefaults defaults(QDir(home.filePath("Config")).filePath("UserDefaults.ini"));
    EXPECT_EQ(defaults.stringForKey("SVAppVersion"), AppBundle::version());
    const auto errors = cachedErrors();
    ASSERT_EQ(errors.size(), 1) << crashing.readAllStandardError().toStdString();
    const QString context = errors.first()->context();
    EXPECT_TRUE(context.startsWith(QString::fromUtf8(c.reason) + QStringLiteral("\n(null)\n(\n    \""))) << context.toStdString();
    EXPECT_TRUE(context.contains(QRegularExpression(
        QStringLiteral("\\)\n\ndSYM UUID: [0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\nCPU Type: (x86_64|arm64)\n"
                       "Slide Address: 0x[0-9a-f]{16}\nBinary Image: analytics_crash_helper\nBase Address: 0x[0-9a-f]{16}\n$"))))
        << context.toStdString();

    if (!c.sendNextStart)
        return;
    QProcess next;
    start(next, "run");
    EXPECT_TRUE(testing_support::waitUntil([&] { return !sentErrors().isEmpty(); }, std::chrono::seconds(20)));
    next.kill();
    next.waitForFinished(10000);
    ASSERT_EQ(sentErrors().size(), 1);
    EXPECT_EQ(sentErrors().first(), context);
}

INSTANTIATE_TEST_SUITE_P(Crashes, CrashModes,
                         ::testing::Values(Case{"segv", SIGSEGV, "Application received signal SIGSEGV", true, true},
                                           Case{"overflow", SIGSEGV, "Application received signal SIGSEGV", true, false},
                                           Case{"abort", SIGABRT, "Application received signal SIGABRT", true, false},
                                           Case{"throw", SIGABRT, "main thread failed", true, false},
                                           Case{"throw-thread", SIGABRT, "worker failed", false, true}),
                         [](const auto& info) {
                             QString name = QString::fromLatin1(info.param.mode);
                             return name.remove(u'-').toStdString();
                         });

// The crash handler cannot finish its record: the main thread faulted while holding the store's
// lock and the cache writer, or the fault hit the engine's own thread that the record needs.
// The crash note written first in the signal handler becomes the record at the next start
// unless the handler's own record reached the cache file.
class StuckCrashes : public CrashTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(StuckCrashes, EndWithinSecondsAndTheirNoteIsSentOnceByTheNextStart)
{
    QProcess crashing;
    QElapsedTimer running;
    running.start();
    start(crashing, GetParam());
    ASSERT_TRUE(crashing.waitForFinished(30000));
    const qint64 ranMs = running.elapsed();
    std::printf("%s ended %lld ms after its start (the fault comes at 1500 ms)\n", GetParam(), static_cast<long long>(ranMs));
    EXPECT_LT(ranMs, 8000);
    EXPECT_EQ(crashing.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(crashing.exitCode(), SIGSEGV);

    QProcess next;
    start(next, "run");
    // Killed once the accepted reply has been taken in (the envelope file is gone).
    killAfter(next, [&] { return !sentErrors().isEmpty() && cachedErrors().isEmpty() && !QFile::exists(envelopeFile()); });
    QProcess third;
    const int before = service.requestCount();
    start(third, "run");
    killAfter(third, [&] { return service.requestCount() > before; });

    const QStringList errors = sentErrors();
    ASSERT_EQ(errors.size(), 1) << errors.join(u'|').toStdString();
    const QString context = errors.first();
    // The handler's own record when it reached the disk after all, else the note's (raw
    // addresses): one of them, never both.
    EXPECT_TRUE(context.startsWith(QStringLiteral("Application received signal SIGSEGV\n(null)\n(\n    \""))) << context.toStdString();
    EXPECT_TRUE(context.contains(QRegularExpression(
        QStringLiteral("\\)\n\ndSYM UUID: [0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\nCPU Type: (x86_64|arm64)\n"
                       "Slide Address: 0x[0-9a-f]{16}\nBinary Image: analytics_crash_helper\nBase Address: 0x[0-9a-f]{16}\n$"))))
        << context.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Crashes, StuckCrashes, ::testing::Values("segv-locked", "segv-executor"), [](const auto& info) {
    return QString::fromLatin1(info.param).remove(u'-').toStdString();
});

TEST(CrashImageFacts, OnlyTheApplicationsOwnImagesAreRecorded)
{
    using stelvix::TallyCrash;
    BinaryImages::Image image;
    image.validHeader = true;
    image.is64Bit = true;
    image.machine = 62; // EM_X86_64
    image.headerAddress = 0x5650ac917000;
    image.hasText = true;
    image.textAddress = 0x21000;
    image.buildId = QByteArray::fromHex("7a9bffa0960f802b0009424f944cd4d9e1f2a3b4");
    const QString executable = QStringLiteral("/opt/vantelor/bin/vantelor");

    const struct {
        const char* path;
        bool recorded;
    } paths[] = {
        {"/opt/vantelor/bin/vantelor", true},
        {"/opt/vantelor/bin/libplugin.so", true},
        {"/lib/x86_64-linux-gnu/libc.so.6", false},
        {"linux-vdso.so.1", false},
        {"", false},
    };
    for (const auto& p : paths) {
        image.path = QString::fromLatin1(p.path);
        EXPECT_EQ(TallyCrash::imageFacts(image, executable).has_value(), p.recorded) << p.path;
    }

    image.path = executable;
    std::optional<QVariantMap> facts = TallyCrash::imageFacts(image, executable);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->value("image_name").toString(), QStringLiteral("vantelor"));
    EXPECT_EQ(facts->value("image_base_address").toString(), QStringLiteral("0x00005650ac917000"));
    EXPECT_EQ(facts->value("slide_address").toString(), QStringLiteral("0x0000000000021000"));
    EXPECT_EQ(facts->value("binary_uuid").toString(), QStringLiteral("7A9BFFA0-960F-802B-0009-424F944CD4D9"));
    EXPECT_EQ(facts->value("cpu_arch").toString(), QStringLiteral("x86_64"));

    image.is64Bit = false;
    image.machine = 40; // EM_ARM
    image.buildId.clear();
    facts = TallyCrash::imageFacts(image, executable);
    EXPECT_EQ(facts->value("slide_address").toString(), QStringLiteral("0x00021000"));
    EXPECT_EQ(facts->value("cpu_arch").toString(), QStringLiteral("arm-unknown"));
    EXPECT_FALSE(facts->contains("binary_uuid"));
    image.validHeader = false;
    EXPECT_FALSE(TallyCrash::imageFacts(image, executable));

    EXPECT_EQ(TallyCrash::cpuArch(183), QStringLiteral("arm64"));
    EXPECT_EQ(TallyCrash::cpuArch(3), QStringLiteral("i386"));
    EXPECT_EQ(TallyCrash::cpuArch(9999), QStringLiteral("???"));
    EXPECT_EQ(TallyCrash::crashText(QStringLiteral("r"), QVariant(), {QStringLiteral("a b")}), QStringLiteral("r\n(null)\n(\n    \"a b\"\n)"));
}
