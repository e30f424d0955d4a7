/*
 * Checks the Tally facade's rules against the process-wide TallyEngine: which event calls reach
 * the engine and with what attributes and duration, how version and wrapper settings are stored,
 * and when cached errors are restored. Each table row starts from a reset store, makes one facade
 * call, waits for the engine to go idle, and then inspects the holding container or the store's
 * state. The fixture's reset runs before and after every test and before each event or cache row,
 * so one row's records never count toward another.
 */
#include "SVANEkv.h"
#include "SVANError.h"
#include "SVANEvent.h"
#include "SVANRecordCodec.h"
#include "SVANUtil.h"
#include "Tally.h"
#include "TallyApp.h"
#include "TallyEngine.h"
#include "TallyInternal.h"

#include <UserDefaults.h>

#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using namespace stelvix;

namespace {

// The facade's own rules, on the process's engine. No session runs in this process, so what
// reaches the engine waits in its holding container, where it can be read.
class FacadeTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    // Waits for idle first so that work still queued cannot land after the clearing steps. It then
    // empties the holding container and instance data, and writes the cache so that the cleared
    // state is what gets persisted.
    static void reset()
    {
        TallyEngine::shared().waitForIdle(10000);
        TallyEngine::shared().store().moveTmpContainer();
        TallyEngine::shared().store().removeInstanceData();
        TallyEngine::shared().store().writeCacheNow();
    }

    // Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in void functions.
    // A timeout is still reported as a failure, and whatever is held at that point is returned.
    static QList<SVANRecord> filed()
    {
        EXPECT_TRUE(TallyEngine::shared().waitForIdle(10000));
        return TallyEngine::shared().store().tmpContainer();
    }
};

// Only key-value records carry attributes. Any other kind yields an empty map, which fails against
// a non-empty expectation.
QVariantMap attributesOf(const SVANRecord& record)
{
    const auto ekv = std::dynamic_pointer_cast<SVANEkv>(record);
    return ekv ? ekv->values() : QVariantMap();
}

// Returns -1 for records of neither type. Durations are only compared when the expected value is
// at least 0, so -1 can never pass as a match.
qint64 durationOf(const SVANRecord& record)
{
    if (const auto ekv = std::dynamic_pointer_cast<SVANEkv>(record))
        return ekv->du();
    if (const auto event = std::dynamic_pointer_cast<SVANEvent>(record))
        return event->du();
    return -1;
}

} // namespace

TEST_F(FacadeTest, EventRules)
{
    const QVariantMap attributes{{QStringLiteral("level"), QStringLiteral("3")}};
    const QVariantMap counted{{QStringLiteral("level"), QStringLiteral("3")}, {QStringLiteral("__ct__"), QStringLiteral("9")}};
    // Example: counted holds __ct__ "9", so a counter of 3 must replace it with "3", while a
    // counter of 0 must leave "9" in place. Label and attribute durations are dropped at 0 and at
    // 7200000 and kept at the boundaries 1 and 7199999, but a plain duration of 0 is filed.
    const struct Case {
        const char* name;
        std::function<void()> call;
        int filed;                 // records that reach the engine
        QVariantMap attributes;    // of the one key-value record, when checked
        qint64 duration;           // of the one record, when >= 0
    } cases[] = {
        {"counter replaces __ct__", [&] { Tally::eventAttributesCounter("kv", counted, 3); }, 1,
         {{"level", "3"}, {"__ct__", "3"}}, -1},
        {"counter adds __ct__", [&] { Tally::eventAttributesCounter("kv", attributes, -12); }, 1,
         {{"level", "3"}, {"__ct__", "-12"}}, -1},
        {"counter 0 leaves __ct__ alone", [&] { Tally::eventAttributesCounter("kv", counted, 0); }, 1, counted, -1},
        {"counter 0 adds nothing", [&] { Tally::eventAttributesCounter("kv", attributes, 0); }, 1, attributes, -1},
        {"label duration 0", [] { Tally::eventDurations("e", QStringLiteral("l"), 0); }, 0, {}, -1},
        {"label duration -1", [] { Tally::eventDurations("e", QStringLiteral("l"), -1); }, 0, {}, -1},
        {"label duration 7200000", [] { Tally::eventDurations("e", QStringLiteral("l"), 7200000); }, 0, {}, -1},
        {"label duration 1", [] { Tally::eventDurations("e", QStringLiteral("l"), 1); }, 1, {}, 1},
        {"label duration 7199999", [] { Tally::eventDurations("e", QStringLiteral("l"), 7199999); }, 1, {}, 7199999},
        {"attributes duration 0", [&] { Tally::eventAttributesDurations("kv", attributes, 0); }, 0, {}, -1},
        {"attributes duration 7200000", [&] { Tally::eventAttributesDurations("kv", attributes, 7200000); }, 0, {}, -1},
        {"attributes duration 1", [&] { Tally::eventAttributesDurations("kv", attributes, 1); }, 1, attributes, 1},
        {"attributes duration 7199999", [&] { Tally::eventAttributesDurations("kv", attributes, 7199999); }, 1, attributes, 7199999},
        // Unchecked here: the event layer drops 7200000 and above, and files what is below.
        {"plain duration 7200000", [] { Tally::eventDurations("e", 7200000); }, 0, {}, -1},
        {"plain duration 0", [] { Tally::eventDurations("e", 0); }, 1, {}, 0},
    };
    for (const Case& c : cases) {
        // Resetting per row makes the record count reflect only this row's call.
        reset();
        c.call();
        const QList<SVANRecord> records = filed();
        // Fatal on a wrong count, so records.first() is never reached on an empty list.
        ASSERT_EQ(records.size(), c.filed) << c.name;
        if (!c.attributes.isEmpty()) {
            EXPECT_EQ(attributesOf(records.first()), c.attributes) << c.name;
        }
        if (c.duration >= 0) {
            EXPECT_EQ(durationOf(records.first()), c.duration) << c.name;
        }
    }
}

TEST_F(FacadeTest, SettingsRules)
{
    TallyInternal& store = TallyEngine::shared().store();
    TallyApp& app = TallyApp::sharedInstance();
    const QString bundleVersion = app.appVersion();
    const struct Case {
        const char* name;
        std::function<void()> call;
        const char* appVersion; // null: unchanged
        const char* wrapperType;
        const char* wrapperVersion;
    } cases[] = {
        {"version kept untrimmed", [] { Tally::setAppVersion(QStringLiteral(" 2.0 ")); }, " 2.0 ", "", ""},
        {"blank version ignored", [] { Tally::setAppVersion(QStringLiteral("   ")); }, nullptr, "", ""},
        {"empty version ignored", [] { Tally::setAppVersion(QString()); }, nullptr, "", ""},
        {"empty type, version set", [] { Tally::setWrapperType(QString(), QStringLiteral("1.0")); }, nullptr, "", "1.0"},
        {"type set, empty version", [] { Tally::setWrapperType(QStringLiteral("unity"), QStringLiteral("")); }, nullptr, "unity", ""},
        {"both set", [] { Tally::setWrapperType(QStringLiteral("cocos"), QStringLiteral("3")); }, nullptr, "cocos", "3"},
    };
    // Each row restores the bundle version and clears both wrapper fields, so every row starts
    // from the same state.
    for (const Case& c : cases) {
        app.setAppVersion(bundleVersion);
        store.setWrapperType(QString());
        store.setWrapperVersion(QString());
        c.call();
        // A null expected version means the call must leave the bundle version unchanged; blank
        // and empty versions are expected to be ignored, while " 2.0 " is stored untrimmed.
        EXPECT_EQ(app.appVersion(), c.appVersion ? QString::fromUtf8(c.appVersion) : bundleVersion) << c.name;
        EXPECT_EQ(store.wrapperType(), QString::fromUtf8(c.wrapperType)) << c.name;
        EXPECT_EQ(store.wrapperVersion(), QString::fromUtf8(c.wrapperVersion)) << c.name;
        EXPECT_EQ(store.header().value(QStringLiteral("wrapper_type")).toString(), QString::fromUtf8(c.wrapperType)) << c.name;
        // The wrapper_version header key is expected only when the expected version is non-empty,
        // so presence is checked rather than value.
        EXPECT_EQ(store.header().contains(QStringLiteral("wrapper_version")), *c.wrapperVersion != 0) << c.name;
    }
    // Leaves the shared app with the version it had before the test.
    app.setAppVersion(bundleVersion);
}

TEST_F(FacadeTest, CachedErrorsFollowTheApplicationVersion)
{
    TallyInternal& store = TallyEngine::shared().store();
    TallyApp& app = TallyApp::sharedInstance();
    const QString bundleVersion = app.appVersion();
    const struct Case {
        const char* crashedVersion; // "SVAppVersion"; null: none stored
        const char* setVersion;     // through the facade
        int restored;
    } cases[] = {
        {"1.0", "1.0", 1},
        {"1.0b", "1.0B", 1},
        {"1.0", "2.0", 0},
        {"1.0", " 1.0 ", 0},
        {nullptr, "1.0", 0},
    };
    // A cached error is restored only when the stored SVAppVersion matches the version set through
    // the facade. The match ignores letter case ("1.0b" matches "1.0B") but not surrounding
    // spaces, and nothing is restored when no version is stored.
    for (const Case& c : cases) {
        reset();
        auto error = std::make_shared<SVANError>(QStringLiteral("S"));
        error->setContext(QStringLiteral("crash"));
        const QCborMap body{{QStringLiteral("error"), SVANRecordCodec::encodeList({error})}};
        // Creates the cache directory so that the open call below can succeed on a fresh profile.
        QDir().mkpath(QFileInfo(store.cacheFile()).absolutePath());
        QFile file(store.cacheFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The cache file holds one encoded error, with context "crash", under body.error.
        file.write(QCborMap{{QStringLiteral("body"), body}}.toCborValue().toCbor());
        file.close();
        if (c.crashedVersion)
            UserDefaults::standard().setObject(QStringLiteral("SVAppVersion"), QString::fromUtf8(c.crashedVersion));
        else
            UserDefaults::standard().removeObjectForKey(QStringLiteral("SVAppVersion"));
        // The version is set before loadCache because loading compares it with the stored
        // SVAppVersion.
        Tally::setAppVersion(QString::fromUtf8(c.setVersion));
        store.loadCache();
        EXPECT_EQ(store.errors().size(), c.restored) << c.crashedVersion << " / " << c.setVersion;
        app.setAppVersion(bundleVersion);
    }
    // Removes the stored version and resets, so the written cache file cannot restore errors in
    // later tests.
    UserDefaults::standard().removeObjectForKey(QStringLiteral("SVAppVersion"));
    reset();
}
