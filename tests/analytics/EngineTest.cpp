/*
 * Drives a TallyEngine against a FakeLogService on loopback, with an injected clock, network
 * access string, identifiers and a settings file and caches folder in a temporary directory. The
 * EngineTest fixture keeps that state; makeEngine builds an engine from the fixture's fields as
 * they stand at the call, so a test sets fields first. Because the settings file, caches folder
 * and service outlive each engine, a second makeEngine call stands for a later process of the same
 * app. The cases cover the golden envelope bytes, primary and fallback outcomes, the send gate per
 * report policy, session, event, page-view and location records, the cache bound, imprints and
 * shutdown. idle drains the engine's queues between steps, so results are read only after queued
 * work has run.
 */
#include "FakeLogService.h"
#include "NameServiceSandbox.h"
#include "SilentNameServer.h"
#include "SVANRecordCodec.h"
#include "SVANUtil.h"
#include "TallyApp.h"
#include "TallyEngine.h"
#include "TallyEnvelope.h"
#include "TallyEvent.h"
#include "TallyInternal.h"
#include "TallyJob.h"
#include "TallyLocation.h"
#include "TallyPageView.h"
#include "TallySession.h"
#include "TallyThrift.h"
#include "ThriftCodec.h"

#include <ApplicationLifecycle.h>
#include <LoggedWarnings.h>
#include <NotificationCenter.h>
#include <SerialQueue.h>
#include <TestHelpers.h>
#include <UserDefaults.h>

#include <QCborMap>
#include <QCborValue>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <iostream>
#include <QThread>
#include <QUrl>

#include <cstdio>

#include <gtest/gtest.h>

using namespace stelvix;
using testing_support::FakeLogService;
using Answer = FakeLogService::Answer;

namespace {

// Epoch seconds the injected clock starts at. Tests move time by assigning clock relative to it,
// and expected values derive from it: the first activation is expected at startTime * 1000 =
// 1400000000000 ms.
constexpr double startTime = 1400000000.0;

// The fields below the methods are read when makeEngine runs, so a case changes them before
// building its engine. The exception is access, which the environment lambda reads at every call.
class EngineTest : public ::testing::Test {
protected:
    // Each test gets its own fixture object and so its own QTemporaryDir. The settings and the app
    // start empty, with app id "appkey" and report policy 1.
    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.ini"));
        app = std::make_unique<TallyApp>(defaults.get());
        app->setAppid(QStringLiteral("appkey"));
        app->setReportPolicy(1);
    }

    // Drains the engine's queues before destroying it, so no queued task is left pending against
    // the engine.
    void TearDown() override
    {
        if (engine)
            idle();
        engine.reset();
    }

    // Drains and drops any earlier engine, then builds a new one on the same settings and caches
    // path. This is how a test simulates the app's next process.
    TallyEngine& makeEngine()
    {
        if (engine)
            idle();
        engine.reset();
        TallyEngine::Environment environment;
        environment.app = app.get();
        environment.defaults = defaults.get();
        environment.cachesPath = dir.filePath("Caches");
        // Every call reads the atomic clock, so the test thread can move time while the engine's
        // queues read it.
        environment.now = [this] { return clock.load(); };
        // An empty primaryUrl means the fake service's primary port. Cases set it to an
        // unreachable port or to a host name that has to be resolved.
        environment.primaryUrl = primaryUrl.isEmpty() ? service.url(FakeLogService::Primary) : primaryUrl;
        environment.fallbackUrl = service.url(FakeLogService::Fallback);
        // Read at each call, not captured once, so a later change to access, as in JobGate,
        // reaches the next gate check of the same engine.
        environment.access = [this] { return access; };
        // Fixed answers for the three domains and an empty string for any other, so the envelope
        // and entry contents do not depend on the machine the test runs on.
        environment.identifier = [](const QString& domain) {
            return domain == QLatin1String("idfv") ? QStringLiteral("VENDOR")
                : domain == QLatin1String("oid")   ? QStringLiteral("OPEN")
                : domain == QLatin1String("mc")    ? QStringLiteral("02:00:00:00:00:00")
                                                   : QString();
        };
        // Inactivity time-out and overall exchange deadline, in milliseconds. The
        // trickling-service case sets them far apart to tell them apart.
        environment.httpTimeoutMs = httpTimeoutMs;
        environment.httpDeadlineMs = httpDeadlineMs;
        // The device model, cache bound and liveness period are overridden only when the case sets
        // them. Otherwise the engine keeps its own defaults.
        if (!deviceModel.isEmpty())
            environment.deviceModel = [this] { return deviceModel; };
        if (maxCacheBytes > 0)
            environment.maxCacheBytes = maxCacheBytes;
        if (livenessMs > 0)
            environment.livenessMs = livenessMs;
        engine = std::make_unique<TallyEngine>(environment);
        return *engine;
    }

    // Runs the main event loop until the engine's queues have done what was asked of them.
    void idle()
    {
        // Each marker only shows that tasks queued before it on that queue have run. Going round
        // executor and send queue twice also covers work that one queue hands to the other during
        // the first round.
        for (SerialQueue* queue : {&engine->executor(), &engine->sendQueue(), &engine->executor(), &engine->sendQueue()}) {
            // Shared ownership keeps the flag alive if the wait fails and returns while the marker
            // task is still queued.
            auto done = std::make_shared<std::atomic<bool>>(false);
            queue->async([done] { *done = true; });
            // Fails the test if a queue has not reached its marker within 20 seconds.
            ASSERT_TRUE(testing_support::waitUntil([done] { return done->load(); }, std::chrono::seconds(20)));
        }
    }

    // Puts the session into the launched, foreground state without posting a lifecycle
    // notification. Without it, stopSession records a session of length 0, as the first part of
    // TerminateDurations shows.
    void activeSession()
    {
        engine->session().setLaunchHasBegan(true);
        engine->session().setAppInBackGround(false);
    }

    // Goes through the default notification center, as the platform lifecycle would. An engine
    // reacts to these after start().
    void post(const QString& notification) { NotificationCenter::defaultCenter().postNotification(notification); }

    // Opens a separate UserDefaults on the same settings file to read an integer counter, such as
    // the serial number or the success and failure counts.
    qint64 number(const char* key) const { return UserDefaults(dir.filePath("defaults.ini")).integerForKey(QLatin1String(key)); }
    QString envelopeFile() const { return engine->envelope().envelopeFile(); }

    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<TallyApp> app;
    FakeLogService service;
    QString primaryUrl;
    // Atomic so that the engine's now lambda can read it from queue threads while tests assign new
    // times.
    std::atomic<double> clock = startTime;
    QString access = QStringLiteral("WiFi");
    int httpTimeoutMs = 5000;
    int httpDeadlineMs = 90000;
    QString deviceModel;
    qint64 maxCacheBytes = 0;
    int livenessMs = 0;
    // Declared last, so it is destroyed first, before the service, app, settings and directory
    // that its environment points at.
    std::unique_ptr<TallyEngine> engine;
};

// Makes one event record with count 1 at the given time. Tests add it to the store directly to
// have something to send, without going through the event API's gating.
std::shared_ptr<SVANEvent> event(const QString& id, double ts)
{
    auto record = std::make_shared<SVANEvent>(QStringLiteral("S"), ts);
    record->setEvent_id(id);
    record->setAcc(1);
    return record;
}

// Turns a hex fixture into bytes; Qt's decoder skips any character that is not a hex digit.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

} // namespace

// Envelope bytes worked out independently (a short script following the wire format).
TEST_F(EngineTest, GoldenEnvelopeOfTheFirstInstallationAndWithAStoredSignature)
{
    // A fixed timestamp and length make the envelope bytes independent of the clock, so they can
    // be compared with the constants below.
    TallyEnvelope& envelope = makeEngine().envelope();
    envelope.setTimestamp(1400000000);
    envelope.setLength(512);
    const QByteArray first = hex(
        "0b00010000000456312e300b0002000000066170706b65790b0003000000403030346530373163333830353735386438646430616130"
        "63343133376635316131356635343931356438373761666562376433303239333161326132373235330800040000000108000553724e"
        "00080006000002000b00070000000c656e746974792d62797465730b0008000000403030303030373163333830353735386438646430"
        "61613063343133376635316131356635343931356438373761666562376433303239333161326132303030300b000900000020343063"
        "323063323634356532623335613937333466623165653962646538336600");
    // With no serial or signature stored, the call sets the serial to 1 and stores a freshly made
    // 32-byte signature; both values are pinned below.
    EXPECT_EQ(envelope.toDataWithEntity("entity-bytes").value_or(QByteArray()).toHex(), first.toHex());
    EXPECT_EQ(number("svSerialNum"), 1);
    EXPECT_EQ(defaults->dataForKey("svSignature").toHex(), QByteArray("004e071c3805758d8dd0aa0c4137f51a15f54915d877afeb7d302931a2a27253"));
    EXPECT_TRUE(envelope.verifyTimestamp());
    EXPECT_TRUE(envelope.verifyChecksum());

    // A stored 32-byte signature of bytes 0 to 31, with serial 7, must be used as it is: the
    // envelope changes and the stored signature is left untouched.
    QByteArray stored(32, Qt::Uninitialized);
    for (int i = 0; i < 32; ++i)
        stored[i] = char(i);
    defaults->setObject("svSignature", stored);
    defaults->setObject("svSerialNum", 7);
    const QByteArray withSignature = hex(
        "0b00010000000456312e300b0002000000066170706b65790b0003000000403030303130323033303430353036303730383039306130"
        "62306330643065306631303131313231333134313531363137313831393161316231633164316531660800040000000708000553724e"
        "00080006000002000b00070000000c656e746974792d62797465730b0008000000403030346630373163333830353735386438646430"
        "61613063343133376635316131356635343931356438373761666562376433303239333161326132366334630b000900000020323966"
        "666134393961393265643632353438343934356465663264646338613300");
    EXPECT_EQ(envelope.toDataWithEntity("entity-bytes").value_or(QByteArray()).toHex(), withSignature.toHex());
    EXPECT_EQ(defaults->dataForKey("svSignature"), stored);

    // A stored signature of another length counts as none and is replaced.
    defaults->setObject("svSignature", stored.left(31));
    defaults->removeObjectForKey("svSerialNum");
    EXPECT_EQ(envelope.toDataWithEntity("entity-bytes").value_or(QByteArray()).toHex(), first.toHex());
    EXPECT_EQ(defaults->dataForKey("svSignature").size(), 32);
    // The fake service's decoder must reject this fixture at the inflate step, since its entity is
    // the literal "entity-bytes". This checks the decoder rather than the engine.
    EXPECT_TRUE(FakeLogService::decodeEnvelope(first).problem.contains("inflate")); // our own check of the fixture
}

// A quit during a send whose host name is still being looked up ends the send at once: it never
// waits for the resolver, here asking a name server that never answers.
TEST_F(EngineTest, AQuitDuringANameLookupThatNeverEndsReturnsAtOnce)
{
    // When not yet inside the sandbox, the test reruns itself there and returns. Everything below
    // runs only inside it.
    if (!NameServiceSandbox::isInside())
        return NameServiceSandbox::runThisTestInside();
    // A name server that receives queries and never answers, so any lookup through it hangs.
    SilentNameServer names;
    ASSERT_TRUE(names.isListening());
    ASSERT_TRUE(NameServiceSandbox::useNameServer(names.address()));
    // A host name, unlike the fake service's loopback URL, forces a lookup through the silent
    // server.
    primaryUrl = QStringLiteral("http://log.vantelor.test");
    makeEngine();
    engine->store().addEvent(event(QStringLiteral("e"), startTime));
    // Starts a send on the executor, as the engine itself would.
    engine->executor().async([this] { engine->store().beginPerformJob(); });
    // Once a query has arrived, the send is known to be stuck in the name lookup.
    ASSERT_TRUE(testing_support::waitUntil([&] { return names.queries() > 0; }, std::chrono::seconds(30)));

    QElapsedTimer quit;
    quit.start();
    // The 10-second budget is far above the 1-second expectation, so passing shows that shutdown
    // neither waited for the resolver nor used up its budget.
    engine->shutdown(10000);
    EXPECT_LT(quit.elapsed(), 1000);
    EXPECT_EQ(service.requestCount(), 0) << "a quitting engine tries no fallback";
}

// Each case writes a fake envelope file with a given size and age, then asks the envelope to reuse
// it. Per the table, a file is reused only when it is under 262144 bytes, at most 1209600 seconds
// (14 days) old, and not too short. A reused file stays and keeps serial 4; a rejected one is
// deleted and the serial moves to 5.
TEST_F(EngineTest, EnvelopeFileReuse)
{
    const struct {
        qint64 bytes;
        qint64 ageSeconds;
        bool reused;
    } cases[] = {
        {262143, 1209600, true}, {262144, 1209600, false}, {262143, 1209601, false}, {262144, 1209601, false},
        {64, 0, true},           {10, 0, false}, // too short to be an envelope
    };
    for (const auto& c : cases) {
        // A new engine per case; the serial is set back to 4 so each case starts from the same
        // count.
        makeEngine();
        defaults->setObject("svSerialNum", 4);
        QDir().mkpath(dir.filePath("Caches"));
        QFile file(envelopeFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(c.bytes, 'x'));
        // The age is measured against startTime, the engine's injected clock, not against the wall
        // clock.
        file.setFileTime(QDateTime::fromSecsSinceEpoch(qint64(startTime) - c.ageSeconds), QFileDevice::FileModificationTime);
        file.close();

        const std::optional<QByteArray> loaded = engine->envelope().loadEnvelopeData();
        const std::string label = std::to_string(c.bytes) + " bytes aged " + std::to_string(c.ageSeconds);
        EXPECT_EQ(loaded.has_value(), c.reused) << label;
        EXPECT_EQ(QFile::exists(envelopeFile()), c.reused) << label;
        EXPECT_EQ(number("svSerialNum"), c.reused ? 4 : 5) << label;
        if (loaded) {
            EXPECT_EQ(loaded->size(), c.bytes) << label;
        }
    }
}

// Each row scripts the answers of both hosts and gives the expected outcome. Reading the table,
// "accepted at once" leaves serial 2 and keeps nothing. "500 twice" keeps the envelope and records
// with serial 1. A refusal takes the serial to 3 and drops the envelope, and drops the records as
// well only under report policy 2.
TEST_F(EngineTest, PrimaryAndFallbackOutcomes)
{
    struct Case {
        const char* name;
        bool primaryUnreachable;
        std::initializer_list<Answer> primary;
        std::initializer_list<Answer> fallback;
        int reportPolicy;
        int fallbackRequests;
        int successes;
        int failures;
        int serial;
        bool envelopeKept;
        bool recordsKept;
    };
    const Case cases[] = {
        {"unreachable, then accepted", true, {}, {Answer::Accept}, 1, 1, 1, 1, 2, false, false},
        {"accepted at once", false, {Answer::Accept}, {}, 1, 0, 1, 0, 2, false, false},
        {"500 twice", false, {Answer::ServerError}, {Answer::ServerError}, 1, 1, 0, 2, 1, true, true},
        {"refused, then accepted", false, {Answer::Refuse}, {Answer::Accept}, 1, 1, 1, 1, 3, false, false},
        {"refused twice", false, {Answer::Refuse}, {Answer::Refuse}, 1, 1, 0, 2, 3, false, true},
        {"refused twice, policy 2", false, {Answer::Refuse}, {Answer::Refuse}, 2, 1, 0, 2, 3, false, false},
        {"garbage, then empty", false, {Answer::Garbage}, {Answer::EmptyOk}, 1, 1, 0, 2, 2, false, true},
        {"silent, then accepted", false, {Answer::Delay}, {Answer::Accept}, 1, 1, 1, 1, 2, false, false},
        // A request whose connection closed before any answer is not repeated on the same host.
        {"connection closed, always", false, {Answer::Close, Answer::Close}, {Answer::Close, Answer::Close}, 1, 1, 0, 2, 1, true, true},
    };
    // A short inactivity time-out, so a Delay answer on the primary ends quickly and the send
    // moves on to the fallback.
    httpTimeoutMs = 300;
    for (const Case& c : cases) {
        defaults->removeObjectForKey("svSerialNum");
        defaults->removeObjectForKey("svSuccessfulRequests");
        defaults->removeObjectForKey("svFailedRequests");
        defaults->setObject("report_policy", c.reportPolicy);
        // Port 1 on loopback has nothing listening, so the primary connection fails.
        primaryUrl = c.primaryUnreachable ? QStringLiteral("http://127.0.0.1:1") : QString();
        service.script(FakeLogService::Primary, c.primary);
        service.script(FakeLogService::Fallback, c.fallback);
        // The service keeps its requests across cases; counting from this index isolates the
        // requests made for this row.
        const int before = service.requestCount();

        makeEngine();
        // Removes any envelope kept by an earlier row, so each row builds and sends a fresh
        // envelope.
        QFile::remove(envelopeFile());
        const auto record = event(QStringLiteral("e"), startTime);
        engine->store().addEvent(record);
        engine->executor().async([this] { engine->store().beginPerformJob(); });
        idle();

        const QList<FakeLogService::Request> requests = service.requests().mid(before);
        const int fallbackRequests = int(std::count_if(requests.cbegin(), requests.cend(), [](const auto& r) {
            return r.port == FakeLogService::Fallback;
        }));
        EXPECT_EQ(fallbackRequests, c.fallbackRequests) << c.name;
        for (const auto& request : requests) {
            EXPECT_TRUE(request.envelope.valid) << c.name << ": " << request.envelope.problem.toStdString();
            // Every request of a row must carry the same body: the fallback resends the bytes
            // already built, not a rebuilt envelope.
            EXPECT_EQ(request.body, requests.first().body) << c.name;
        }
        EXPECT_EQ(number("svSuccessfulRequests"), c.successes) << c.name;
        EXPECT_EQ(number("svFailedRequests"), c.failures) << c.name;
        EXPECT_EQ(number("svSerialNum"), c.serial) << c.name;
        EXPECT_EQ(QFile::exists(envelopeFile()), c.envelopeKept) << c.name;
        EXPECT_EQ(engine->store().events().size(), c.recordsKept ? 1 : 0) << c.name;
        EXPECT_FALSE(engine->job().jobRunning()) << c.name;
    }
}

// Answers far longer than any of the service's, on both hosts, with and without a Content-Length:
// each is dropped as soon as it passes the bound, so memory barely moves; both count as failures
// and the envelope stays for the next send.
TEST_F(EngineTest, HugeAnswersAreDroppedWithinTheBound)
{
    // Oversized answers on both hosts: the primary's comes with a Content-Length, the fallback's
    // is chunked.
    service.script(FakeLogService::Primary, {FakeLogService::Answer::Flood});
    service.script(FakeLogService::Fallback, {FakeLogService::Answer::FloodChunked});
    makeEngine();
    QFile::remove(envelopeFile());
    engine->store().addEvent(event(QStringLiteral("e"), startTime));

    testing_support::MemoryGrowth memory;
    engine->executor().async([this] { engine->store().beginPerformJob(); });
    // Sampled at every poll, so the recorded peak covers the time while the answers are streaming
    // in.
    ASSERT_TRUE(testing_support::waitUntil([&] {
        memory.peakGrowthKb();
        return number("svFailedRequests") == 2 && !engine->job().jobRunning();
    }, std::chrono::seconds(60)));
    const qint64 growthKb = memory.peakGrowthKb();
    std::cout << "two 500 MB answers of the log service: peak memory growth " << growthKb << " kB" << std::endl;
    // 16 MiB of growth against two answers of about 500 MB, per the message above.
    EXPECT_LT(growthKb, 16 * 1024);
    EXPECT_EQ(service.requestCount(), 2);
    EXPECT_EQ(number("svSuccessfulRequests"), 0);
    EXPECT_TRUE(QFile::exists(envelopeFile()));
}

// A service that keeps its answer coming a byte at a time (the inactivity time-out never fires)
// holds the send queue only until the exchange's deadline, on each host.
TEST_F(EngineTest, ATricklingServiceHoldsTheSendQueueOnlyToTheDeadline)
{
    // The 60-second inactivity time-out cannot fire while bytes keep arriving, so only the
    // 1-second deadline ends each host's exchange. That is about two seconds in all, well inside
    // the 30-second wait.
    httpTimeoutMs = 60000;
    httpDeadlineMs = 1000;
    service.script(FakeLogService::Primary, {FakeLogService::Answer::Trickle});
    service.script(FakeLogService::Fallback, {FakeLogService::Answer::Trickle});
    makeEngine();
    QFile::remove(envelopeFile());
    engine->store().addEvent(event(QStringLiteral("e"), startTime));
    engine->executor().async([this] { engine->store().beginPerformJob(); });
    // Each trickled answer would take over seven minutes.
    ASSERT_TRUE(testing_support::waitUntil([&] { return number("svFailedRequests") == 2 && !engine->job().jobRunning(); },
                                           std::chrono::seconds(30)));
    EXPECT_EQ(number("svSuccessfulRequests"), 0);
    EXPECT_TRUE(QFile::exists(envelopeFile()));
    EXPECT_EQ(engine->store().events().size(), 1);
}

// Checks the wire form of one send. Entry fields are addressed by Thrift field-id paths: {2, 1} is
// read as the app key, and {6} is the message list, whose element field {3} holds events with the
// id in field {1}.
TEST_F(EngineTest, HeadersAndEntryOfAPost)
{
    makeEngine();
    engine->store().addEvent(event(QStringLiteral("tap"), startTime));
    engine->executor().async([this] { engine->store().beginPerformJob(); });
    idle();
    ASSERT_EQ(service.requestCount(), 1);
    const FakeLogService::Request request = service.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/app_logs");
    EXPECT_EQ(request.headers.value("msg-type"), "envelope");
    EXPECT_EQ(request.headers.value("content-type"), "envelope");
    const QByteArray sdk = request.headers.value("x-stelvix-sdk");
    EXPECT_TRUE(sdk.startsWith("iOS/3.1.8 ")) << sdk.constData();
    // The last header field must be the upper-case hex MD5 of the app key "appkey".
    EXPECT_TRUE(sdk.endsWith(' ' + QCryptographicHash::hash("appkey", QCryptographicHash::Md5).toHex().toUpper())) << sdk.constData();
    ASSERT_TRUE(request.envelope.valid) << request.envelope.problem.toStdString();
    EXPECT_EQ(request.envelope.address, QStringLiteral("appkey"));
    const auto* key = request.envelope.logEntry.at({2, 1});
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->text(), QStringLiteral("appkey"));
    const auto* messages = request.envelope.logEntry.at({6});
    ASSERT_NE(messages, nullptr);
    ASSERT_EQ(messages->elements.size(), 1);
    EXPECT_EQ(messages->elements.at(0).at({3})->elements.at(0).at({1})->text(), QStringLiteral("tap"));
}

// Models with spaces and punctuation are percent-encoded, so the header still splits into exactly
// four fields. "XPS 13 9370" goes out as "XPS%2013%209370", and a '/' in the model becomes %2F, so
// splitting the third field on '/' isolates the model from the OS version.
TEST_F(EngineTest, SdkHeaderKeepsFourSpaceSeparatedFields)
{
    const struct {
        const char* model;
        const char* onTheWire;
    } models[] = {
        {"XPS 13 9370", "XPS%2013%209370"},
        {"ThinkPad X1 Carbon/Gen 9", "ThinkPad%20X1%20Carbon%2FGen%209"},
        {"Standard PC (Q35 + ICH9, 2009)", "Standard%20PC%20%28Q35%20%2B%20ICH9%2C%202009%29"},
        {"OptiPlex", "OptiPlex"},
    };
    for (const auto& m : models) {
        deviceModel = QString::fromUtf8(m.model);
        makeEngine();
        const int before = service.requestCount();
        engine->store().addEvent(event(QStringLiteral("tap"), startTime));
        engine->executor().async([this] { engine->store().beginPerformJob(); });
        idle();
        ASSERT_EQ(service.requestCount(), before + 1) << m.model;
        const QList<QByteArray> fields = service.requests().last().headers.value("x-stelvix-sdk").split(' ');
        ASSERT_EQ(fields.size(), 4) << m.model;
        EXPECT_EQ(fields.at(2), QByteArray(m.onTheWire) + '/' + SVANUtil::osVersionString().toUtf8()) << m.model;
        EXPECT_EQ(QUrl::fromPercentEncoding(fields.at(2).split('/').first()), deviceModel);
    }
}

// Exercises shouldCommitJob over a single engine. Each row rewrites the stored policy, the last
// post time and date, the access string and the session flags, which are read at the call. From
// the table: policy 6 needs more than 90 seconds since the last post (91 passes, 90 does not), and
// policy 4 passes only on Wi-Fi. Policy 7 lets a terminate through without network or launch.
// Being killed blocks even policy 0, and unknown policy 9 behaves like the default.
TEST_F(EngineTest, JobGate)
{
    makeEngine();
    enum { Launch = TallyJob::Launch, Terminate = TallyJob::Terminate, Event = TallyJob::Event };
    struct Case {
        const char* name;
        int storedPolicy; // -1: none, the mapped default 1 applies
        int kind;
        const char* access;
        bool launched;
        bool background;
        bool killing;
        double lastPostAgo; // seconds; < 0: nothing stored
        const char* lastPostDate;
        bool pass;
    };
    // "Today" comes from the engine's own date formatting at startTime, so the sent-today row
    // matches whatever form the engine compares against.
    const QString today = engine->dateString(startTime);
    const Case cases[] = {
        {"default launch", -1, Launch, "WiFi", true, false, false, -1, nullptr, true},
        {"default event", -1, Event, "WiFi", true, false, false, -1, nullptr, false},
        {"default terminate", -1, Terminate, "WiFi", true, true, false, -1, nullptr, false},
        {"no network", -1, Launch, "", true, false, false, -1, nullptr, false},
        {"no launch yet", -1, Launch, "WiFi", false, false, false, -1, nullptr, false},
        {"being killed", 0, Event, "WiFi", true, false, true, -1, nullptr, false},
        {"policy 0 event", 0, Event, "CellNetwork", true, false, false, -1, nullptr, true},
        {"policy 2 launch", 2, Launch, "WiFi", true, false, false, -1, nullptr, false},
        {"policy 2 terminate", 2, Terminate, "WiFi", true, true, false, -1, nullptr, true},
        {"policy 3 launch, nothing sent", 3, Launch, "WiFi", true, false, false, -1, nullptr, true},
        {"policy 3 launch, sent today", 3, Launch, "WiFi", true, false, false, -1, "today", false},
        {"policy 3 launch, sent before", 3, Launch, "WiFi", true, false, false, -1, "2001-01-01", true},
        {"policy 3 event", 3, Event, "WiFi", true, false, false, -1, nullptr, false},
        {"policy 4 launch on Wi-Fi", 4, Launch, "WiFi", true, false, false, -1, nullptr, true},
        {"policy 4 launch on mobile", 4, Launch, "CellNetwork", true, false, false, -1, nullptr, false},
        {"policy 4 event on Wi-Fi", 4, Event, "WiFi", true, false, false, -1, nullptr, true},
        {"policy 6, never sent, terminate", 6, Terminate, "WiFi", true, true, false, -1, nullptr, true},
        {"policy 6, sent, terminate", 6, Terminate, "WiFi", true, true, false, 1000, nullptr, false},
        {"policy 6, 91 s ago", 6, Launch, "WiFi", true, false, false, 91, nullptr, true},
        {"policy 6, 90 s ago", 6, Event, "WiFi", true, false, false, 90, nullptr, false},
        {"policy 7 foreground launch", 7, Launch, "WiFi", true, false, false, -1, nullptr, false},
        {"policy 7 terminate without network", 7, Terminate, "", false, true, false, -1, nullptr, true},
        {"unknown policy 9 launch", 9, Launch, "WiFi", true, false, false, -1, nullptr, true},
        {"unknown policy 9 event", 9, Event, "WiFi", true, false, false, -1, nullptr, false},
    };
    for (const Case& c : cases) {
        if (c.storedPolicy < 0)
            defaults->removeObjectForKey("report_policy");
        else
            defaults->setObject("report_policy", c.storedPolicy);
        if (c.lastPostAgo < 0)
            defaults->removeObjectForKey("lastPostInterval");
        else
            defaults->setObject("lastPostInterval", startTime - c.lastPostAgo);
        if (!c.lastPostDate)
            defaults->removeObjectForKey("lastPostDate");
        else
            defaults->setObject("lastPostDate", QString::fromLatin1(c.lastPostDate) == "today" ? today : QString::fromLatin1(c.lastPostDate));
        // Picked up by the environment's access lambda at the next gate check.
        access = QString::fromLatin1(c.access);
        engine->session().setLaunchHasBegan(c.launched);
        engine->session().setAppInBackGround(c.background);
        engine->session().setAppBeKilling(c.killing);
        EXPECT_EQ(engine->job().shouldCommitJob(c.kind), c.pass) << c.name;
    }
}

// Two processes in sequence on the same settings and cache. The first sends its launch at once and
// leaves its launch, terminate and event on disk. The second sends the closed session and the
// event, and leaves only its own open session.
TEST_F(EngineTest, SessionSequenceAcrossTwoProcesses)
{
    makeEngine().start(QStringLiteral("appkey"), 1, QString());
    post(ApplicationLifecycle::didBecomeActive);
    idle();
    // The launch is sent at once under the default policy.
    ASSERT_EQ(service.requestCount(), 1);
    FakeLogService::Envelope first = service.requests().at(0).envelope;
    ASSERT_TRUE(first.valid) << first.problem.toStdString();
    EXPECT_EQ(first.logEntry.at({2, 1})->text(), QStringLiteral("appkey"));
    // The first activation time travels in milliseconds: 1400000000 s becomes 1400000000000.
    EXPECT_EQ(first.logEntry.at({5, 1})->integer, qint64(startTime) * 1000); // first activation
    EXPECT_NE(first.logEntry.at({3, 5}), nullptr);                          // device model
    EXPECT_EQ(engine->store().launches().size(), 1);
    EXPECT_TRUE(defaults->contains("svActivateMsg"));

    engine->events().event(QStringLiteral("play"));
    idle();
    clock = startTime + 30.5;
    post(ApplicationLifecycle::willResignActive);
    post(ApplicationLifecycle::willTerminate); // the quit after the resignation
    idle();
    EXPECT_EQ(service.requestCount(), 1); // policy 1 sends at launch only
    ASSERT_EQ(engine->store().terminates().size(), 1);
    // The session ran 30.5 seconds and is recorded as 30, in whole seconds.
    EXPECT_EQ(engine->store().terminates().first()->duration(), 30.0);
    const QString cacheFile = engine->store().cacheFile();
    ASSERT_TRUE(QFile::exists(cacheFile));
    {
        QFile file(cacheFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QCborMap body = QCborValue::fromCbor(file.readAll()).toMap().value(QLatin1String("body")).toMap();
        EXPECT_EQ(SVANRecordCodec::decodeList(body.value(QLatin1String("launch")).toByteArray())->size(), 1);
        EXPECT_EQ(SVANRecordCodec::decodeList(body.value(QLatin1String("terminate")).toByteArray())->size(), 1);
        EXPECT_EQ(SVANRecordCodec::decodeList(body.value(QLatin1String("event")).toByteArray())->size(), 1);
    }

    // The next process sends the session and the event and keeps nothing.
    clock = startTime + 100;
    // Clock 100 seconds on: the new engine reads the first one's cache and sends it at its own
    // launch.
    makeEngine().start(QStringLiteral("appkey"), 1, QString());
    post(ApplicationLifecycle::didBecomeActive);
    idle();
    ASSERT_EQ(service.requestCount(), 2);
    const FakeLogService::Envelope second = service.requests().at(1).envelope;
    ASSERT_TRUE(second.valid) << second.problem.toStdString();
    // The serial counts up by one between the two accepted envelopes.
    EXPECT_EQ(second.serialNum, first.serialNum + 1);
    EXPECT_EQ(second.logEntry.at({5}), nullptr); // the activation was accepted before
    const auto* sessions = second.logEntry.at({7});
    ASSERT_NE(sessions, nullptr);
    ASSERT_EQ(sessions->elements.size(), 1);
    // The 30-second session travels as 30000 ms.
    EXPECT_EQ(sessions->elements.at(0).at({4})->integer, 30000);
    ASSERT_EQ(second.logEntry.at({6})->elements.size(), 1);
    EXPECT_TRUE(engine->store().terminates().isEmpty());
    EXPECT_TRUE(engine->store().events().isEmpty());
    // The cache file keeps only the open session: no records.
    {
        QFile file(cacheFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QCborMap cache = QCborValue::fromCbor(file.readAll()).toMap();
        // The record lists are empty after the send; only the new process's open session remains,
        // marked active.
        EXPECT_TRUE(cache.value(QLatin1String("body")).toMap().isEmpty());
        EXPECT_TRUE(cache.value(QLatin1String("session")).toMap().value(QLatin1String("active")).toBool());
    }
    EXPECT_FALSE(QFile::exists(envelopeFile()));
}

TEST_F(EngineTest, QuickResignAndActivateKeepEveryRecordOnce)
{
    // With policy 2 and no network, nothing leaves the device, so every record must still be in
    // the store at the end.
    app->setReportPolicy(2); // send at terminate only; the network is off until the end
    access = QString();
    // Each of the three cycles files one foreground event and one event while inactive. Three
    // resignations give 3 terminates, and the three activations plus the last give 4 launches.
    makeEngine().start(QStringLiteral("appkey"), 2, QString());
    for (int i = 0; i < 3; ++i) {
        post(ApplicationLifecycle::didBecomeActive);
        engine->events().event(QStringLiteral("e%1").arg(i));
        post(ApplicationLifecycle::willResignActive);
        engine->events().event(QStringLiteral("inactive%1").arg(i)); // waits for the next launch
    }
    post(ApplicationLifecycle::didBecomeActive);
    idle();
    QStringList ids;
    for (const auto& record : engine->store().events())
        ids << record->event_id();
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"e0", "e1", "e2", "inactive0", "inactive1", "inactive2"}));
    EXPECT_EQ(engine->store().terminates().size(), 3);
    EXPECT_EQ(engine->store().launches().size(), 4);
}

// The first check stops a session that never launched. The table then checks rounding and the cap:
// 7200 s is kept, 7201 s is recorded as 3600, and 59.9 s becomes 59.
TEST_F(EngineTest, TerminateDurations)
{
    makeEngine();
    // Before any launch the session has no length.
    engine->session().stopSession(ApplicationLifecycle::willResignActive);
    idle();
    ASSERT_EQ(engine->store().terminates().size(), 1);
    EXPECT_EQ(engine->store().terminates().at(0)->duration(), 0.0);

    const struct {
        double seconds;
        double recorded;
    } cases[] = {{7200, 7200}, {7201, 3600}, {59.9, 59}};
    for (const auto& c : cases) {
        makeEngine();
        activeSession();
        // Backdates the launch so the session length is exactly the given number of seconds at the
        // current clock.
        engine->store().setLastLaunchTime(startTime - c.seconds);
        engine->session().stopSession(ApplicationLifecycle::willResignActive);
        idle();
        ASSERT_EQ(engine->store().terminates().size(), 1);
        EXPECT_EQ(engine->store().terminates().at(0)->duration(), c.recorded) << c.seconds;
    }
}

// A latitude of 0 is refused. Of the two valid fixes, the later one, taken 5 seconds on, goes into
// the terminate with its time in ms (1400000005000), and the location is then cleared so no second
// terminate carries it.
TEST_F(EngineTest, LocationGoesWithOneTerminate)
{
    makeEngine();
    activeSession();
    TallyLocation& location = engine->location();
    location.setLatitudeLongitude(0.0, 121.5); // refused
    EXPECT_EQ(location.latitude(), 0.0);
    location.setLatitudeLongitude(31.0, 121.0);
    clock = startTime + 5;
    location.setLatitudeLongitude(31.5, 121.5);
    engine->store().setLastLaunchTime(startTime);
    engine->session().stopSession(ApplicationLifecycle::willResignActive);
    idle();
    const auto terminate = engine->store().terminates().at(0);
    EXPECT_EQ(terminate->latitude(), 31.5);
    EXPECT_EQ(terminate->gps_time(), qint64(startTime + 5) * 1000);
    EXPECT_EQ(location.latitude(), 0.0);
    EXPECT_EQ(location.gps_time(), 0.0);
}

TEST_F(EngineTest, EventIdsAndLabels)
{
    // 128 ASCII characters pass and 129 fail. The 43 CJK characters below are 129 UTF-8 bytes, one
    // past the 128 that pass.
    EXPECT_TRUE(TallyEvent::validEventID(QString(128, u'a')));
    EXPECT_FALSE(TallyEvent::validEventID(QString(129, u'a')));
    EXPECT_FALSE(TallyEvent::validEventID(QString(43, QChar(0x4E2D))));
    EXPECT_FALSE(TallyEvent::validEventID(QStringLiteral("  ")));
    EXPECT_FALSE(TallyEvent::validEventID(QString()));

    makeEngine();
    activeSession();
    // Of five calls, the blank id and the 7200000 ms duration are dropped, leaving "a" with a null
    // label, "b" with its label and count 5, and "d" at 7199999 ms.
    engine->events().event(QStringLiteral("  "));
    engine->events().event(QStringLiteral("a"), QString());
    engine->events().event(QStringLiteral("b"), QStringLiteral("label"), qint64(5));
    engine->events().eventDurations(QStringLiteral("c"), 7200000);  // too long
    engine->events().eventDurations(QStringLiteral("d"), 7199999);
    idle();
    const auto events = engine->store().events();
    ASSERT_EQ(events.size(), 3);
    EXPECT_TRUE(events.at(0)->label().isNull());
    EXPECT_EQ(events.at(1)->label(), QStringLiteral("label"));
    EXPECT_EQ(events.at(1)->acc(), 5);
    EXPECT_EQ(events.at(2)->du(), 7199999);
}

TEST_F(EngineTest, CounterAttributeRule)
{
    // Eleven keys "k00" to "k10", zero-padded so they sort in number order, plus "__ct__", make
    // twelve.
    QVariantMap twelve;
    for (int i = 0; i < 11; ++i)
        twelve.insert(QStringLiteral("k%1").arg(i, 2, 10, QChar(u'0')), QStringLiteral("v"));
    twelve.insert(QStringLiteral("__ct__"), QStringLiteral("3"));
    // With "__ct__" present the cap keeps 11 entries including it, which is 10 ordinary keys plus
    // "__ct__"; without it, 11 ordinary keys are cut to 10.
    const QVariantMap capped = TallyEvent::cappedAttributes(twelve);
    EXPECT_EQ(capped.size(), 11);
    EXPECT_TRUE(capped.contains(QStringLiteral("__ct__")));
    twelve.remove(QStringLiteral("__ct__"));
    EXPECT_EQ(TallyEvent::cappedAttributes(twelve).size(), 10);

    makeEngine();
    activeSession();
    twelve.insert(QStringLiteral("__ct__"), QStringLiteral("9"));
    engine->events().event(QStringLiteral("kv"), twelve);
    idle();
    ASSERT_EQ(engine->store().ekv().size(), 1);
    EXPECT_EQ(engine->store().ekv().first()->values().size(), 11);
}

// Begins of the same id stack up, and each end closes the newest open one. With begins at +0 and
// +10 and ends at +12 and +20, the durations are 2000 ms, then 20000 ms, and a third end finds
// nothing. A begin/end pair at 7200 s is dropped, while 7199.999 s is kept as 7199999 ms.
TEST_F(EngineTest, TimedEventsCloseNewestFirst)
{
    makeEngine();
    activeSession();
    TallyEvent& events = engine->events();
    events.beginEvent(QStringLiteral("level"));
    clock = startTime + 10;
    events.beginEvent(QStringLiteral("level"));
    clock = startTime + 12;
    events.endEvent(QStringLiteral("level")); // closes the later begin: 2 s
    clock = startTime + 20;
    events.endEvent(QStringLiteral("level")); // then the earlier one: 20 s
    events.endEvent(QStringLiteral("level")); // nothing left
    // (id, label) pairs do not run together: "ab"+"c" is not "a"+"bc".
    events.beginEvent(QStringLiteral("ab"), QStringLiteral("c"));
    events.endEvent(QStringLiteral("a"), QStringLiteral("bc"));
    // The duration limit.
    events.beginEvent(QStringLiteral("long"));
    clock = startTime + 20 + 7200;
    events.endEvent(QStringLiteral("long"));
    events.beginEvent(QStringLiteral("almost"));
    clock = startTime + 20 + 7200 + 7199.999;
    events.endEvent(QStringLiteral("almost"));
    idle();
    const auto filed = engine->store().events();
    ASSERT_EQ(filed.size(), 3);
    EXPECT_EQ(filed.at(0)->du(), 2000);
    EXPECT_EQ(filed.at(1)->du(), 20000);
    EXPECT_EQ(filed.at(2)->event_id(), QStringLiteral("almost"));
    EXPECT_EQ(filed.at(2)->du(), 7199999);

    // A keyed timed event closed by its primary key 1.5 s later files one key-value record of 1500
    // ms.
    events.beginEvent(QStringLiteral("kv"), QStringLiteral("pk"), {{"a", "b"}});
    clock = clock + 1.5;
    events.endEventPrimarykey(QStringLiteral("kv"), QStringLiteral("pk"));
    idle();
    ASSERT_EQ(engine->store().ekv().size(), 1);
    EXPECT_EQ(engine->store().ekv().first()->du(), 1500);
    EXPECT_EQ(engine->store().ekv().first()->key(), QStringLiteral("pk"));
}

// An event before any session start is held in the store's temporary container, then filed into
// the events list once, when the session starts.
TEST_F(EngineTest, EventsBeforeTheFirstLaunchAreFiledOnce)
{
    access = QString(); // nothing is sent
    makeEngine();
    engine->events().event(QStringLiteral("early"));
    idle();
    EXPECT_TRUE(engine->store().events().isEmpty());
    EXPECT_EQ(engine->store().tmpContainer().size(), 1);
    engine->session().startSession();
    idle();
    EXPECT_EQ(engine->store().events().size(), 1);
    EXPECT_TRUE(engine->store().tmpContainer().isEmpty());
}

// "home" lasts 0.9 s and is not kept. "list" runs from 0.9 to 4.2 s, 3.3 s, and is kept as 3
// seconds. An end with no begin and a blank page name add nothing, so one page view remains.
TEST_F(EngineTest, PageViews)
{
    makeEngine();
    TallyPageView& pages = engine->pageViews();
    pages.beginLogPageView(QStringLiteral("home"));
    clock = startTime + 0.9;
    pages.endLogPageView(QStringLiteral("home"));
    EXPECT_TRUE(pages.pageViews().isEmpty());
    EXPECT_TRUE(pages.pageViewsHash().isEmpty());
    pages.beginLogPageView(QStringLiteral("list"));
    clock = startTime + 4.2;
    pages.endLogPageView(QStringLiteral("list"));
    pages.endLogPageView(QStringLiteral("list")); // no begin
    pages.logPageView(QStringLiteral(" "), 5);
    ASSERT_EQ(pages.pageViews().size(), 1);
    EXPECT_EQ(pages.pageViews().first().seconds, 3);

    // Stopping the session moves the page views into the terminate record and empties the
    // page-view list.
    activeSession();
    engine->session().stopSession(ApplicationLifecycle::willResignActive);
    idle();
    EXPECT_EQ(engine->store().terminates().at(0)->pageViews().size(), 1);
    EXPECT_TRUE(pages.pageViews().isEmpty());
}

TEST_F(EngineTest, ReloadedCacheStaysOnDiskWhileItsRecordsAreUnsent)
{
    // Counts the events in the cache file's "body" map, or returns -1 when the file cannot be
    // opened.
    const auto cachedEvents = [this] {
        QFile file(engine->store().cacheFile());
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QCborMap body = QCborValue::fromCbor(file.readAll()).toMap().value(QLatin1String("body")).toMap();
        return int(SVANRecordCodec::decodeList(body.value(QLatin1String("event")).toByteArray()).value_or(QList<SVANRecord>()).size());
    };
    makeEngine().start(QStringLiteral("appkey"), 1, QString());
    post(ApplicationLifecycle::didBecomeActive);
    idle();
    engine->events().event(QStringLiteral("kept"));
    idle();
    engine->store().writeCacheNow();
    ASSERT_EQ(cachedEvents(), 1);

    // The next processes are offline: their launches send nothing and the file keeps the event.
    access = QString();
    // Offline restarts load the cache without sending, and the file must still hold the event
    // afterwards instead of being rewritten without it.
    for (int process = 0; process < 2; ++process) {
        makeEngine().start(QStringLiteral("appkey"), 1, QString());
        post(ApplicationLifecycle::didBecomeActive);
        idle();
        EXPECT_EQ(engine->store().events().size(), 1) << process;
        EXPECT_EQ(cachedEvents(), 1) << process;
    }
}

TEST_F(EngineTest, ActivationDuringASendNeverSendsItsRecordsAgain)
{
    // Counts how many times an event id was sent over all requests, walking messages {6}, their
    // events {3} and each event's id {1}.
    const auto sentCount = [this](const QString& id) {
        int count = 0;
        for (const FakeLogService::Request& request : service.requests()) {
            const auto* messages = request.envelope.logEntry.at({6});
            for (const auto& message : messages ? messages->elements : QList<testing_support::ThriftValue>()) {
                const auto* events = message.at({3});
                for (const auto& e : events ? events->elements : QList<testing_support::ThriftValue>())
                    count += e.at({1})->text() == id ? 1 : 0;
            }
        }
        return count;
    };
    // Each answer comes 300 ms late, so the activations below land at different points of a send
    // still in flight.
    service.setDelayMs(300);
    makeEngine().start(QStringLiteral("appkey"), 1, QString());
    post(ApplicationLifecycle::didBecomeActive);
    idle();
    // The activation comes at several moments of a send that the service answers late.
    for (int offsetMs : {0, 20, 60, 120, 200, 280, 320}) {
        const QString id = QStringLiteral("during%1").arg(offsetMs);
        engine->events().event(id);
        idle();
        post(ApplicationLifecycle::willResignActive);
        idle();
        // Scripts one Delay answer for the next primary request, the send started by the
        // activation below.
        service.script(FakeLogService::Primary, {Answer::Delay});
        post(ApplicationLifecycle::didBecomeActive); // its launch posts the event, answered late
        QThread::msleep(offsetMs);
        post(ApplicationLifecycle::willResignActive);
        post(ApplicationLifecycle::didBecomeActive);
        idle();
        post(ApplicationLifecycle::willResignActive);
        post(ApplicationLifecycle::didBecomeActive); // a later launch, accepted at once
        idle();
        // Each event must go out exactly once, whichever moment the extra activation hit.
        EXPECT_EQ(sentCount(id), 1) << offsetMs << " ms";
        EXPECT_TRUE(engine->store().events().isEmpty()) << offsetMs << " ms";
    }
}

TEST_F(EngineTest, ImprintFloodIsNotKeptAndSendingGoesOn)
{
    // An imprint of 20,000 properties, valid by its checksum, answered by the service or left in
    // the settings by an earlier version.
    SVTImprint flood;
    // Twenty thousand properties with a valid checksum, fed in two ways: as the service's reply,
    // or already stored in the settings.
    std::map<std::string, SVTImprintValue> properties;
    for (int i = 0; i < 20000; ++i) {
        SVTImprintValue value;
        value.__set_value("v");
        value.__set_ts(5);
        value.__set_guid("g");
        // Five-digit zero-padded keys, k00000 to k19999, so all 20000 keys are distinct.
        properties.emplace(QStringLiteral("k%1").arg(i, 5, 10, QChar(u'0')).toStdString(), value);
    }
    flood.__set_property(properties);
    flood.__set_version(2);
    flood.__set_checksum(TallyThrift::generateImprintChecksum(flood).toStdString());
    const QByteArray floodBytes = ThriftCodec::encode(flood).value();

    for (const bool fromReply : {true, false}) {
        defaults->removeObjectForKey(QStringLiteral("svImprint"));
        if (fromReply) {
            service.setImprintProperties(20000);
            service.script(FakeLogService::Primary, {Answer::AcceptWithImprint});
        } else {
            defaults->setObject(QStringLiteral("svImprint"), floodBytes);
        }
        // Writes the preloaded or emptied settings to the file before the engine starts.
        defaults->synchronize();
        makeEngine();
        const int before = service.requestCount();
        for (const char* id : {"first", "second", "third"}) {
            engine->store().addEvent(event(QLatin1String(id), startTime));
            engine->executor().async([this] { engine->store().beginPerformJob(); });
            idle();
        }
        // Puts the service's imprint size back to one property for later requests.
        service.setImprintProperties(1);
        EXPECT_EQ(service.requestCount(), before + 3) << fromReply;
        for (const FakeLogService::Request& request : service.requests().mid(before)) {
            EXPECT_TRUE(request.envelope.valid) << request.envelope.problem.toStdString();
            // Every request must stay under 64 KiB, so the imprint is not copied into the sends.
            EXPECT_LT(request.body.size(), 64 << 10) << fromReply;
        }
        EXPECT_TRUE(engine->store().events().isEmpty()) << fromReply;
        EXPECT_LT(QFileInfo(dir.filePath("defaults.ini")).size(), 64 << 10) << fromReply;
        EXPECT_FALSE(defaults->contains("svImprint")) << fromReply;
    }
}

// The cache is bound to 4096 bytes. The primary port has nothing listening, and the fallback
// answers every request with a server error, so records pile up.
TEST_F(EngineTest, CacheIsBoundedDroppingTheOldestRecords)
{
    maxCacheBytes = 4096;
    primaryUrl = QStringLiteral("http://127.0.0.1:9"); // nothing listens
    // 32 scripted server errors, more than the 30 launches below.
    service.script(FakeLogService::Fallback, {Answer::ServerError, Answer::ServerError, Answer::ServerError, Answer::ServerError,
                                              Answer::ServerError, Answer::ServerError, Answer::ServerError, Answer::ServerError,
                                              Answer::ServerError, Answer::ServerError, Answer::ServerError, Answer::ServerError,
                                              Answer::ServerError, Answer::ServerError, Answer::ServerError, Answer::ServerError,
                                              Answer::ServerError, Answer::ServerError, Answer::ServerError, Answer::ServerError,
                                              Answer::ServerError, Answer::ServerError, Answer::ServerError, Answer::ServerError,
                                              Answer::ServerError, Answer::ServerError, Answer::ServerError, Answer::ServerError,
                                              Answer::ServerError, Answer::ServerError, Answer::ServerError, Answer::ServerError});
    // Held in a unique_ptr so capturing can end before the assertions read the warnings.
    auto log = std::make_unique<testing_support::LoggedWarnings>();
    makeEngine().start(QStringLiteral("appkey"), 1, QString());
    const QString cacheFile = engine->store().cacheFile();
    qint64 largest = 0;
    // Every launch adds a launch and a terminate record that the service never takes.
    for (int launch = 0; launch < 30; ++launch) {
        // Launches a minute apart, each followed by a 30-second session, give distinct times for
        // the launch and terminate records.
        clock = startTime + launch * 60;
        post(ApplicationLifecycle::didBecomeActive);
        idle();
        clock = startTime + launch * 60 + 30;
        post(ApplicationLifecycle::willResignActive);
        idle();
        largest = std::max(largest, QFileInfo(cacheFile).size());
    }
    const QStringList warnings = log->lines();
    log.reset();
    EXPECT_GT(service.requestsTo("/app_logs").size(), 20);
    EXPECT_LE(largest, maxCacheBytes);
    // More than half the bound is used, so the cache is filled and trimmed, not kept small by
    // sending.
    EXPECT_GT(largest, maxCacheBytes / 2);
    // The newest records stay, the oldest went first.
    const auto launches = engine->store().launches();
    const auto terminates = engine->store().terminates();
    ASSERT_FALSE(launches.isEmpty());
    ASSERT_FALSE(terminates.isEmpty());
    EXPECT_LT(launches.size(), 30);
    EXPECT_EQ(launches.last()->ts(), startTime + 29 * 60);
    EXPECT_EQ(terminates.last()->ts(), startTime + 29 * 60 + 30);
    // The first surviving launch is later than the first one at startTime, so the oldest records
    // were dropped and the newest kept.
    EXPECT_GT(launches.first()->ts(), startTime);
    EXPECT_TRUE(std::any_of(warnings.cbegin(), warnings.cend(), [](const QString& w) { return w.contains("oldest records were dropped"); }))
        << warnings.join(u'\n').toStdString();
}

// A home where nothing can be written (here a file stands where the caches folder belongs): the
// open session's liveness stamp fails at every period, and the log says so once.
TEST_F(EngineTest, ALivenessStampThatCannotBeWrittenIsToldOnce)
{
    // A file where the caches folder should be, so the folder cannot be created and every cache
    // write and liveness stamp fails.
    QFile blocker(dir.filePath("Caches"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    livenessMs = 20;
    const testing_support::LoggedWarnings log;
    makeEngine().start(QStringLiteral("appkey"), 1, QString());
    post(ApplicationLifecycle::didBecomeActive);
    idle();
    // The cache writer stamps the open session after every cache write, one after the other on its
    // thread, and each failed cache write is logged: by the third from now, at least two stamps have
    // been tried and failed.
    const auto failedCacheWrites = [&] { return log.containing("the log cache could not be written").size(); };
    const qsizetype before = failedCacheWrites();
    // Waits for each scheduled write's failure in turn. By the third, at least two stamps have
    // been tried, so "once" means the warning is not repeated.
    for (int written = 1; written <= 3; ++written) {
        engine->store().scheduleCacheWrite();
        ASSERT_TRUE(testing_support::waitUntil([&] { return failedCacheWrites() >= before + written; }));
    }
    EXPECT_EQ(log.containing("the liveness stamp could not be written").size(), 1) << log.lines().join(u'\n').toStdString();
}

TEST_F(EngineTest, ImprintFromAReplyIsStored)
{
    // The reply carries an imprint with property "k" set to "v", which must be stored in the
    // settings with a valid checksum.
    service.script(FakeLogService::Primary, {Answer::AcceptWithImprint});
    makeEngine();
    engine->store().addEvent(event(QStringLiteral("e"), startTime));
    engine->executor().async([this] { engine->store().beginPerformJob(); });
    idle();
    const auto imprint = ThriftCodec::decode<SVTImprint>(defaults->dataForKey("svImprint"));
    ASSERT_TRUE(imprint);
    EXPECT_EQ(imprint->property.at("k").value, "v");
    EXPECT_TRUE(TallyThrift::validateImprintChecksum(*imprint));
}

TEST_F(EngineTest, ShutdownEndsASendInProgress)
{
    // The answer is held 30 s and the time-out is 60 s, so only shutdown can end the exchange.
    httpTimeoutMs = 60000;
    service.setDelayMs(30000);
    service.script(FakeLogService::Primary, {Answer::Delay});
    makeEngine();
    engine->store().addEvent(event(QStringLiteral("e"), startTime));
    engine->executor().async([this] { engine->store().beginPerformJob(); });
    ASSERT_TRUE(testing_support::waitUntil([this] { return service.requestCount() == 1; }));

    QElapsedTimer timer;
    timer.start();
    // Shutdown gets a 5-second budget and must return within 2 s. It keeps the event and the
    // envelope file and makes no fallback request.
    engine->shutdown(5000);
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_FALSE(engine->job().jobRunning());
    EXPECT_EQ(service.requestCount(), 1); // no fallback while stopping
    EXPECT_EQ(engine->store().events().size(), 1);
    EXPECT_TRUE(QFile::exists(envelopeFile())); // posted again at the next start
}

// Sessions of thousands of long page views pile up while offline: the cache file stays within
// its bound all along, and the next start sends every session, each with its most recent pages.
TEST_F(EngineTest, FloodOfPageViewsKeepsTheCacheBoundAndEverySession)
{
    // A bound of 512 KiB is 524288 bytes. 6000 page names of 100 characters are about 600000 bytes
    // in one session alone, so the bound has to cut each session's pages.
    constexpr qint64 bound = 512 << 10; // the default
    constexpr int sessions = 5;
    constexpr int viewsPerSession = 6000;
    const auto pageName = [](int session, int view) {
        // "S<session>P<five-digit view>" padded with 'x' to 100 characters, so a name tells which
        // session and view it came from.
        return QStringLiteral("S%1P%2").arg(session).arg(view, 5, 10, QChar(u'0')).leftJustified(100, u'x');
    };
    access = QString(); // nothing is sent until the last start
    auto log = std::make_unique<testing_support::LoggedWarnings>();
    QStringList ids;
    qint64 largest = 0;
    const auto measure = [&] { largest = std::max(largest, QFileInfo(engine->store().cacheFile()).size()); };
    for (int session = 0; session < sessions; ++session) {
        // Sessions start an hour apart and each lasts 600 s, expected on the wire as 600000 ms.
        clock = startTime + session * 3600;
        makeEngine().start(QStringLiteral("appkey"), 1, QString());
        post(ApplicationLifecycle::didBecomeActive);
        idle();
        ids << engine->store().sessionID();
        for (int view = 0; view < viewsPerSession; ++view) {
            engine->pageViews().logPageView(pageName(session, view), 5);
            // Writes the cache every 1000 views and records the largest file seen.
            if (view % 1000 == 999) {
                engine->store().writeCacheNow();
                measure();
            }
        }
        clock = startTime + session * 3600 + 600;
        post(ApplicationLifecycle::willResignActive);
        post(ApplicationLifecycle::willTerminate);
        idle();
        measure();
        std::printf("after session %d: cache file of %lld bytes\n", session, static_cast<long long>(QFileInfo(engine->store().cacheFile()).size()));
    }
    std::printf("largest cache file: %lld bytes (bound %lld)\n", static_cast<long long>(largest), static_cast<long long>(bound));
    EXPECT_LE(largest, bound);
    {
        // What a session leaves out is counted in the log.
        const QStringList warnings = log->lines();
        log.reset();
        // A session's warning names how many page views it kept and left out; the two numbers must
        // add up to 6000, and one such line is expected per session.
        const QRegularExpression counted(QStringLiteral("the session ends with its (\\d+) most recent page views; (\\d+) older ones were left out"));
        const qsizetype endings = std::count_if(warnings.cbegin(), warnings.cend(), [&](const QString& w) {
            const QRegularExpressionMatch match = counted.match(w);
            return match.hasMatch() && match.captured(1).toInt() + match.captured(2).toInt() == viewsPerSession;
        });
        EXPECT_EQ(endings, sessions) << warnings.join(u'\n').toStdString();
    }

    // Online again, one hour after the last session's start: this launch sends every stored
    // session.
    access = QStringLiteral("WiFi");
    clock = startTime + sessions * 3600;
    makeEngine().start(QStringLiteral("appkey"), 1, QString());
    post(ApplicationLifecycle::didBecomeActive);
    idle();
    QMap<QString, QStringList> sent; // session id -> its pages
    for (const FakeLogService::Request& request : service.requests()) {
        const auto* list = request.envelope.logEntry.at({7});
        for (const auto& session : list ? list->elements : QList<testing_support::ThriftValue>()) {
            QStringList& pages = sent[session.at({1})->text()];
            const auto* views = session.at({5});
            for (const auto& view : views ? views->elements : QList<testing_support::ThriftValue>())
                pages << view.at({1})->text();
            EXPECT_EQ(session.at({4})->integer, 600000);
        }
    }
    for (int session = 0; session < sessions; ++session) {
        ASSERT_TRUE(sent.contains(ids.at(session))) << "session " << session << " was lost";
        const QStringList pages = sent.value(ids.at(session));
        std::printf("session %d sent with %lld of %d page views\n", session, static_cast<long long>(pages.size()), viewsPerSession);
        // Each session keeps its most recent pages, in order; the newest keeps a good share.
        EXPECT_LT(pages.size(), viewsPerSession);
        // The kept pages must be the session's last ones, in order. Page i is view 6000 - (size -
        // i), so with 800 kept the first is view 5200 and the last is view 5999.
        for (qsizetype i = 0; i < pages.size(); ++i)
            ASSERT_EQ(pages.at(i), pageName(session, viewsPerSession - int(pages.size() - i))) << "session " << session;
    }
    // The newest session must keep more than 500 of its page views.
    EXPECT_GT(sent.value(ids.last()).size(), 500);
}
