/*
 * Exercises TallyThrift, which turns pending analytics records from a TallyLogSource into one
 * SVTUALogEntry, serialises it with ThriftCodec and compresses it into an envelope entity. A
 * fixture supplies a fake record source, a UserDefaults file in a temporary directory, app
 * settings, a settable clock and per-domain identifiers. Each call to builder() creates a new
 * TallyThrift that reads the defaults afresh, as a new launch would. The tests cover identity
 * tracking and its journal, imprint checksums and merging from server replies, and the fixed app,
 * device and client records. They also cover the conversion of terminates, events, errors and
 * key-value events, and the size limits that decide which records are sent, held back or dropped.
 */
#include "SVANEkv.h"
#include "SVANError.h"
#include "SVANEvent.h"
#include "SVANTerminate.h"
#include "TallyApp.h"
#include "TallyThrift.h"
#include "ThriftCodec.h"

#include <UserDefaults.h>

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

using namespace stelvix;

namespace {

// Holds pending records in memory and logs what TallyThrift asks of it. pendingRecords returns a
// copy of the lists, so a record leaves them only through removeRecord. removeRecord matches by
// pointer identity across all four lists and also logs the record in removed. envelopeLength
// starts at -1 so a test can tell whether it was ever set.
class FakeLogSource : public TallyLogSource {
public:
    TallyPendingRecords pendingRecords() const override { return records; }
    void removeLaunches() override { ++launchRemovals; }
    void removeRecord(const std::shared_ptr<SVANBaseEvent>& record) override
    {
        removed.append(record);
        const auto same = [&](const auto& r) { return r.get() == record.get(); };
        records.terminates.removeIf(same);
        records.events.removeIf(same);
        records.errors.removeIf(same);
        records.ekv.removeIf(same);
    }
    void updateSerialNum(int increment) override { serial += increment; }
    void setEnvelopeLength(int length) override { envelopeLength = length; }

    TallyPendingRecords records;
    QList<SVANRecord> removed;
    int launchRemovals = 0;
    int serial = 0;
    int envelopeLength = -1;
};

class TallyThriftTest : public ::testing::Test {
protected:
    // Each test gets its own defaults file in its own temporary directory, so stored tracking,
    // imprints and counters do not carry over between tests.
    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.ini"));
        app.setAppid(QStringLiteral("appkey"));
        app.setChannel(QStringLiteral("site"));
        app.setAppVersion(QStringLiteral("2.5"));
    }

    // The lambdas capture this, so a test can change clock or identifiers between builds. A domain
    // missing from the map yields an empty string through QMap::value.
    std::unique_ptr<TallyThrift> builder()
    {
        TallyThrift::Environment environment;
        environment.source = &source;
        environment.defaults = defaults.get();
        environment.app = &app;
        environment.now = [this] { return clock; };
        environment.identifier = [this](const QString& domain) { return identifiers.value(domain); };
        return std::make_unique<TallyThrift>(environment);
    }

    // A fresh look at the defaults file, as the next process would see it.
    UserDefaults reopened() const { return UserDefaults(dir.filePath("defaults.ini")); }

    // On failure the expectation is recorded and a default entry is returned, so the checks that
    // follow fail on values instead of aborting on an empty optional.
    static SVTUALogEntry decoded(const std::optional<QByteArray>& bytes)
    {
        EXPECT_TRUE(bytes.has_value());
        return ThriftCodec::decode<SVTUALogEntry>(bytes.value_or(QByteArray())).value_or(SVTUALogEntry{});
    }

    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    TallyApp app;
    FakeLogSource source;
    // A quarter second past a whole second shows how times are scaled: activation reports
    // 1400000000250 ms, while tracking snapshots use whole seconds, 1400000000.
    double clock = 1400000000.25;
    // idfa is empty, which the tracking code treats as having no identifier for that domain.
    QMap<QString, QString> identifiers{{"mc", "02:00:00:00:00:00"}, {"idfa", ""}, {"idfv", "VENDOR-1"}, {"oid", "open-1"}};
};

// Decompresses a zlib stream into a buffer of 8 << 20 bytes (8 MiB), enough for the entries here.
// On failure it returns a marker text, so the comparison fails visibly.
QByteArray inflate(const QByteArray& stream)
{
    QByteArray out(8 << 20, Qt::Uninitialized);
    uLongf length = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(stream.constData()),
                   uLong(stream.size())) != Z_OK)
        return "<inflate failed>";
    out.truncate(qsizetype(length));
    return out;
}

// Draws bytes * 3 / 4 random bytes, seeded from the size so each size is repeatable, and
// Base64-encodes them. For 100000 this gives 75000 raw bytes and 100000 characters. Each character
// carries six bits, so the text compresses to about three quarters of its length.
QString randomText(qsizetype bytes)
{
    QByteArray raw(bytes * 3 / 4, Qt::Uninitialized);
    QRandomGenerator generator(42 + quint32(bytes));
    for (char& c : raw)
        c = char(generator.generate());
    return QString::fromLatin1(raw.toBase64());
}

std::shared_ptr<SVANError> error(const QString& session, double ts, const QString& context)
{
    auto record = std::make_shared<SVANError>(session, ts);
    record->setContext(context);
    return record;
}

// Every event gets acc 1 and du 250, which later tests read back as acc and duration.
std::shared_ptr<SVANEvent> event(const QString& session, double ts, const QString& id, const QString& label = QString())
{
    auto record = std::make_shared<SVANEvent>(session, ts);
    record->setEvent_id(id);
    record->setLabel(label);
    record->setAcc(1);
    record->setDu(250);
    return record;
}

} // namespace

TEST_F(TallyThriftTest, FirstRunStoresIdentityTracking)
{
    // On a first run nothing is stored yet, so each domain with a non-empty identifier gets a
    // version 1 snapshot and a journal with no old id. The tracking is written to defaults at
    // once.
    const auto thrift = builder();
    const SVTIdTracking tracking = thrift->entry().id_tracking;
    EXPECT_EQ(tracking.checksum, "checksum");
    ASSERT_EQ(tracking.snapshots.size(), 3u); // no advertising identifier
    EXPECT_EQ(tracking.snapshots.count("idfa"), 0u);
    EXPECT_EQ(tracking.snapshots.at("oid").identity, "open-1");
    EXPECT_EQ(tracking.snapshots.at("oid").version, 1);
    EXPECT_EQ(tracking.snapshots.at("oid").ts, 1400000000);
    ASSERT_EQ(tracking.journals.size(), 3u);
    EXPECT_EQ(tracking.journals.at(0).domain, "mc");
    EXPECT_FALSE(tracking.journals.at(0).__isset.old_id);
    EXPECT_EQ(tracking.journals.at(2).domain, "oid");

    // reopened reads the file anew, so this proves the value reached the file and was not only
    // held in memory.
    const auto stored = ThriftCodec::decode<SVTIdTracking>(reopened().dataForKey("svIDTracking"));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(*stored == tracking);
}

TEST_F(TallyThriftTest, LaterRunJournalsOnlyChanges)
{
    // Storing the first run's tracking means the next build sees no change, so journals is set but
    // empty.
    builder()->saveIdTracking();
    {
        const SVTIdTracking same = builder()->entry().id_tracking;
        EXPECT_TRUE(same.__isset.journals);
        EXPECT_TRUE(same.journals.empty());
    }

    // oid changes, and idfv becomes the all-zero identifier, which counts as none: it neither
    // journals nor replaces the stored snapshot, so idfv still reports VENDOR-1.
    identifiers["oid"] = "open-2";
    identifiers["idfv"] = "00000000-0000-0000-0000-000000000000"; // counts as none
    auto thrift = builder();
    const SVTIdTracking changed = thrift->entry().id_tracking;
    ASSERT_EQ(changed.journals.size(), 1u);
    EXPECT_EQ(changed.journals.at(0).domain, "oid");
    EXPECT_EQ(changed.journals.at(0).old_id, "open-1");
    EXPECT_EQ(changed.journals.at(0).new_id, "open-2");
    EXPECT_EQ(changed.snapshots.at("oid").version, 2);
    EXPECT_EQ(changed.snapshots.at("idfv").identity, "VENDOR-1");
    // The version counter is written to defaults during the build, before saveIdTracking is
    // called.
    EXPECT_EQ(reopened().integerForKey("svoidVersionNum"), 2);

    // Not stored before an accepted upload: the next launch reports the change again.
    EXPECT_EQ(builder()->entry().id_tracking.journals.size(), 1u);
    // Only saveIdTracking stores the new snapshots; afterwards the same instance reports no
    // journals.
    thrift->saveIdTracking();
    EXPECT_TRUE(thrift->entry().id_tracking.journals.empty());
    const auto stored = ThriftCodec::decode<SVTIdTracking>(reopened().dataForKey("svIDTracking"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->snapshots.at("oid").identity, "open-2");
    EXPECT_TRUE(stored->journals.empty());
}

TEST_F(TallyThriftTest, TrackingStopsAfterTwentyChanges)
{
    // With the counter at 20, a changed oid is no longer journalled. At 19 one journal is written
    // and the counter reaches 20.
    builder()->saveIdTracking();
    defaults->setObject("svoidVersionNum", 20);
    identifiers["oid"] = "open-3";
    EXPECT_TRUE(builder()->entry().id_tracking.journals.empty());
    defaults->setObject("svoidVersionNum", 19);
    EXPECT_EQ(builder()->entry().id_tracking.journals.size(), 1u);
    EXPECT_EQ(reopened().integerForKey("svoidVersionNum"), 20);
}

TEST_F(TallyThriftTest, UnreadableStoredTrackingStartsAgain)
{
    // Stored bytes that open a map and then stop fail to decode. The build therefore starts as on
    // a first run, with three journals, and overwrites the stored value with tracking that
    // decodes.
    defaults->setObject("svIDTracking", QByteArray::fromHex("0d0001"));
    const SVTIdTracking tracking = builder()->entry().id_tracking;
    EXPECT_EQ(tracking.journals.size(), 3u);
    EXPECT_TRUE(ThriftCodec::decode<SVTIdTracking>(reopened().dataForKey("svIDTracking")));
}

TEST_F(TallyThriftTest, ImprintChecksum)
{
    // Both cases use the same two values and differ only in the case of their keys. The sums
    // differ, which shows that the keys are ordered ignoring case but hashed as spelled.
    SVTImprintValue first;
    first.__set_value("1");
    first.__set_ts(10);
    first.__set_guid("g1");
    SVTImprintValue second;
    second.__set_value("2");
    second.__set_ts(20);
    second.__set_guid("g2");
    // Keys are taken without regard to case; the sums are md5 of the texts shown.
    const struct {
        const char* firstKey;
        const char* secondKey;
        const char* checksum;
    } cases[] = {
        {"A", "b", "a110107ff8b1a2c57dc15b47ade68a1c"}, // "A110g1" "b220g2" "3"
        {"a", "B", "534c01ce0d1097f6de88f03c84a96349"}, // "a110g1" "B220g2" "3"
    };
    // A missing checksum fails validation and the right one passes. Clearing the property flag
    // then makes the imprint fail again, even with the checksum.
    for (const auto& c : cases) {
        SVTImprint imprint;
        imprint.__set_property({{c.firstKey, first}, {c.secondKey, second}});
        imprint.__set_version(3);
        EXPECT_EQ(TallyThrift::generateImprintChecksum(imprint), QLatin1String(c.checksum)) << c.firstKey << c.secondKey;
        EXPECT_FALSE(TallyThrift::validateImprintChecksum(imprint));
        imprint.__set_checksum(c.checksum);
        EXPECT_TRUE(TallyThrift::validateImprintChecksum(imprint));
        imprint.__isset.property = false;
        EXPECT_FALSE(TallyThrift::validateImprintChecksum(imprint));
    }
}

namespace {

// Builds a one-key imprint carrying its own generated checksum, so it passes validation.
SVTImprint signedImprint(const char* key, const char* value, int version)
{
    SVTImprintValue v;
    v.__set_value(value);
    v.__set_ts(100);
    v.__set_guid("g");
    SVTImprint imprint;
    imprint.__set_property({{key, v}});
    imprint.__set_version(version);
    imprint.__set_checksum(TallyThrift::generateImprintChecksum(imprint).toStdString());
    return imprint;
}

// Encodes a server reply with the given code and, when one is passed, an imprint.
QByteArray reply(int code, const std::optional<SVTImprint>& imprint = std::nullopt)
{
    SVTResponse response;
    response.__set_resp_code(code);
    if (imprint)
        response.__set_imprint(*imprint);
    return ThriftCodec::encode(response).value();
}

} // namespace

TEST_F(TallyThriftTest, ResponsesAndImprintMerge)
{
    // resp_code 1 is accepted and 2 refused, as are empty bytes, non-Thrift text and a reply cut
    // before its stop byte. None of these stores an imprint.
    auto thrift = builder();
    EXPECT_TRUE(thrift->isResponseOK(reply(1)));
    EXPECT_FALSE(thrift->isResponseOK(reply(2)));
    EXPECT_FALSE(thrift->isResponseOK(QByteArray()));
    EXPECT_FALSE(thrift->isResponseOK("garbage that is not thrift"));
    EXPECT_FALSE(thrift->isResponseOK(reply(1).chopped(1))); // truncated: no end of fields
    EXPECT_FALSE(defaults->contains("svImprint"));

    // Two accepted replies with valid imprints merge: the keys accumulate, the version is the
    // later one, and the stored checksum validates over the merged set.
    EXPECT_TRUE(thrift->isResponseOK(reply(1, signedImprint("k1", "v1", 7))));
    EXPECT_TRUE(thrift->isResponseOK(reply(1, signedImprint("k2", "v2", 8))));
    auto stored = ThriftCodec::decode<SVTImprint>(reopened().dataForKey("svImprint"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->property.size(), 2u);
    EXPECT_EQ(stored->version, 8);
    EXPECT_TRUE(TallyThrift::validateImprintChecksum(*stored));

    // Accepted, but an imprint with a wrong checksum changes nothing.
    SVTImprint forged = signedImprint("k3", "v3", 9);
    forged.__set_checksum("0123");
    EXPECT_TRUE(thrift->isResponseOK(reply(1, forged)));
    // The stored imprint bytes are the same as before the forged imprint arrived.
    EXPECT_EQ(reopened().dataForKey("svImprint"), ThriftCodec::encode(*stored).value());

    // The valid stored imprint rides in the next entry.
    const SVTUALogEntry entry = decoded(thrift->toData());
    EXPECT_TRUE(entry.__isset.imprint);
    EXPECT_EQ(entry.imprint.property.size(), 2u);
}

TEST_F(TallyThriftTest, ImprintWhoseKeysDifferInCaseIsStored)
{
    SVTImprintValue value;
    value.__set_value("v");
    value.__set_ts(100);
    value.__set_guid("g");
    SVTImprint imprint;
    imprint.__set_property({{"a", value}, {"B", value}});
    imprint.__set_version(2);
    imprint.__set_checksum("bb8147914268a4a0d5e4d6e46fbb7776"); // md5("av100g" "Bv100g" "2")
    // Keys "a" and "B" differ in case; the reply's checksum is accepted and stored unchanged,
    // along with both keys.
    EXPECT_TRUE(builder()->isResponseOK(reply(1, imprint)));
    const auto stored = ThriftCodec::decode<SVTImprint>(reopened().dataForKey("svImprint"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->property.size(), 2u);
    EXPECT_EQ(stored->checksum, "bb8147914268a4a0d5e4d6e46fbb7776");
}

TEST_F(TallyThriftTest, SingleImprintMergeHasAnIndependentChecksum)
{
    // Merging one imprint into an empty store leaves a stored checksum computed over that
    // imprint's own contents.
    builder()->updateImprint(signedImprint("k1", "v1", 7));
    const auto stored = ThriftCodec::decode<SVTImprint>(reopened().dataForKey("svImprint"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->checksum, "58fe5db9c1d2d0790e4d1b2cc1d51ea7"); // md5("k1" "v1" "100" "g" "7")
}

TEST_F(TallyThriftTest, FixedRecordsAndActivation)
{
    // With no pending records, app and device fields come from TallyApp, the identifier map and
    // fixed values. Optional fields such as version_index, idmd5 and latitude stay unset, sessions
    // is set but empty, and activate_msg carries the clock in milliseconds.
    auto thrift = builder();
    const SVTUALogEntry entry = decoded(thrift->toData());
    EXPECT_EQ(entry.app_info.key, "appkey");
    EXPECT_EQ(entry.app_info.version, "2.5");
    EXPECT_EQ(entry.app_info.sdk_type, schema::SDKType::IOS);
    EXPECT_EQ(entry.app_info.sdk_version, "3.1.8");
    EXPECT_EQ(entry.app_info.channel, "site");
    EXPECT_FALSE(entry.app_info.__isset.version_index);
    EXPECT_EQ(entry.device_info.mac_address, "02:00:00:00:00:00");
    EXPECT_EQ(entry.device_info.os, "Linux");
    EXPECT_TRUE(entry.device_info.__isset.resolution);
    EXPECT_FALSE(entry.device_info.__isset.idmd5);
    EXPECT_TRUE(entry.misc_info.__isset.access_type);
    EXPECT_FALSE(entry.misc_info.__isset.latitude);
    EXPECT_EQ(entry.activate_msg.ts, 1400000000250);
    EXPECT_TRUE(entry.__isset.sessions);
    EXPECT_TRUE(entry.sessions.empty());
    EXPECT_TRUE(entry.client_stats.__isset.successful_requests);
    EXPECT_FALSE(entry.client_stats.__isset.last_request_spent_ms);

    // setActivateMsgFlag stores the activation time. After that, both this instance and a new
    // build leave activate_msg out.
    thrift->setActivateMsgFlag();
    EXPECT_EQ(reopened().integerForKey("svActivateMsg"), 1400000000250);
    EXPECT_FALSE(decoded(thrift->toData()).__isset.activate_msg);
    EXPECT_FALSE(builder()->entry().__isset.activate_msg);
}

TEST_F(TallyThriftTest, ClientStatisticsFromDefaults)
{
    // Counters stored under these keys flow into client_stats; without svLastRequestSpentMS that
    // field stays unset, as the previous test shows.
    defaults->setObject("svSuccessfulRequests", 5);
    defaults->setObject("svFailedRequests", 2);
    defaults->setObject("svLastRequestSpentMS", 80);
    const SVTUALogEntry entry = decoded(builder()->toData());
    EXPECT_EQ(entry.client_stats.successful_requests, 5);
    EXPECT_EQ(entry.client_stats.failed_requests, 2);
    EXPECT_EQ(entry.client_stats.last_request_spent_ms, 80);
}

TEST_F(TallyThriftTest, SessionsFromTerminates)
{
    // The numbers are the session id, the duration and the end time in seconds. The end is 1000500
    // ms and the duration 61001 ms. Page views are in seconds, so 3 s gives 3000 ms and 3000000 s
    // gives 3000000000 ms, past the i32 range.
    auto terminate = std::make_shared<SVANTerminate>(QStringLiteral("S1"), 61.0019, 1000.5);
    terminate->setPageViews({{QStringLiteral("home"), 3}, {QStringLiteral("big"), 3000000}});
    // This terminate has no page views and one GPS fix, so pages stays unset and one location
    // carries the latitude and the fix time.
    auto plain = std::make_shared<SVANTerminate>(QStringLiteral("S2"), 0.0, 2000.0);
    plain->setLatitude(31.5);
    plain->setLongitude(121.25);
    plain->setGps_time(1999000);
    source.records.terminates = {terminate, plain};

    const SVTUALogEntry entry = decoded(builder()->toData());
    ASSERT_EQ(entry.sessions.size(), 2u);
    const SVTSession& first = entry.sessions.at(0);
    EXPECT_EQ(first.id, "S1");
    EXPECT_EQ(first.end_time, 1000500);
    EXPECT_EQ(first.start_time, 939498); // (1000.5 − 61.0019) s, cut to whole ms
    EXPECT_EQ(first.duration, 61001);
    ASSERT_EQ(first.pages.size(), 2u);
    EXPECT_EQ(first.pages.at(0).duration, 3000);
    EXPECT_EQ(first.pages.at(1).duration, 3000000000LL); // beyond 32 bits
    EXPECT_FALSE(first.__isset.locations);
    const SVTSession& second = entry.sessions.at(1);
    EXPECT_FALSE(second.__isset.pages);
    ASSERT_EQ(second.locations.size(), 1u);
    EXPECT_EQ(second.locations.at(0).lat, 31.5);
    EXPECT_EQ(second.locations.at(0).ts, 1999000);
    // Both sent terminates are flagged, and sending sessions removes launches exactly once.
    EXPECT_TRUE(terminate->sendingFlag() && plain->sendingFlag());
    EXPECT_EQ(source.launchRemovals, 1);
}

TEST_F(TallyThriftTest, InstantMessagesGroupBySession)
{
    // Times are in seconds and become whole milliseconds, cut rather than rounded, so 10.0019
    // gives 10001.
    auto e1 = event("S", 10.0019, "first");
    auto e2 = event("S", 11.0, "second", "label");
    auto other = event("T", 12.0, "third");
    auto err = error("S", 13.0, "boom");
    auto kv = std::make_shared<SVANEkv>(QStringLiteral("S"), QStringLiteral("kv"), QString(), QVariantMap{{"a", "b"}}, 14.0);
    kv->setValues({{"a", "b"}, {"n", 42}, {"list", QVariantList{1}}});
    kv->setDu(9);
    source.records.events = {e1, e2, other};
    source.records.errors = {err};
    source.records.ekv = {kv};

    const SVTUALogEntry entry = decoded(builder()->toData());
    // Consecutive events of one session share a message, and T starts the second. The error of S
    // opens a third message rather than joining the first.
    ASSERT_EQ(entry.instant_msgs.size(), 3u);
    const SVTInstantMsg& s = entry.instant_msgs.at(0);
    EXPECT_EQ(s.id, "S");
    ASSERT_EQ(s.events.size(), 2u);
    EXPECT_FALSE(s.__isset.errors);
    EXPECT_EQ(s.events.at(0).name, "first");
    EXPECT_EQ(s.events.at(0).ts, 10001);
    // An event's property is keyed by its id, with its label as the string value. With no label
    // the value is an empty string that is still marked set.
    EXPECT_EQ(s.events.at(0).properties.at("first").string_value, ""); // no label
    EXPECT_TRUE(s.events.at(0).properties.at("first").__isset.string_value);
    EXPECT_EQ(s.events.at(1).properties.at("second").string_value, "label");
    EXPECT_EQ(s.events.at(1).acc, 1);
    EXPECT_EQ(s.events.at(1).duration, 250);
    EXPECT_EQ(entry.instant_msgs.at(1).id, "T");

    // The key-value event joins the last message of its session: the error's.
    const SVTInstantMsg& withError = entry.instant_msgs.at(2);
    EXPECT_EQ(withError.id, "S");
    ASSERT_EQ(withError.errors.size(), 1u);
    EXPECT_EQ(withError.errors.at(0).context, "boom");
    EXPECT_EQ(withError.errors.at(0).ts, 13000);
    ASSERT_EQ(withError.events.size(), 1u);
    const SVTEvent& fromKv = withError.events.at(0);
    EXPECT_EQ(fromKv.name, "kv");
    // Key-value events carry no acc. String values map to string_value, numbers to long_value, and
    // a list to neither.
    EXPECT_FALSE(fromKv.__isset.acc);
    EXPECT_EQ(fromKv.duration, 9);
    EXPECT_EQ(fromKv.properties.at("a").string_value, "b");
    EXPECT_EQ(fromKv.properties.at("n").long_value, 42);
    EXPECT_FALSE(fromKv.properties.at("list").__isset.string_value || fromKv.properties.at("list").__isset.long_value);
    // No terminate was pending, so launches are not removed.
    EXPECT_EQ(source.launchRemovals, 0); // no session was sent
}

TEST_F(TallyThriftTest, EntityInflatesToTheEntry)
{
    source.records.events = {event("S", 10.0, "e")};
    auto thrift = builder();
    const std::optional<QByteArray> data = thrift->toData();
    ASSERT_TRUE(data);
    // toData reports the uncompressed entry size to the source as the envelope length. entityData
    // leaves that length the same, since it compresses the same entry.
    EXPECT_EQ(source.envelopeLength, data->size());
    const std::optional<QByteArray> entity = thrift->entityData();
    ASSERT_TRUE(entity);
    // 0x78 is the first byte of a zlib stream header.
    EXPECT_EQ(quint8(entity->at(0)), 0x78); // a zlib stream
    EXPECT_EQ(inflate(*entity), *data);
    EXPECT_EQ(source.envelopeLength, data->size());
}

TEST_F(TallyThriftTest, SizeThresholds)
{
    // An entry fits below 4194304 bytes (4 MiB), and an entity below 209920 bytes (205 KiB).
    EXPECT_TRUE(TallyThrift::entryFits(4194303));
    EXPECT_FALSE(TallyThrift::entryFits(4194304));
    EXPECT_TRUE(TallyThrift::entityFits(209919));
    EXPECT_FALSE(TallyThrift::entityFits(209920));
}

TEST_F(TallyThriftTest, OversizeSendsTheOldestThatFit)
{
    // Random Base64 compresses to about three quarters: two of these fit an entity, three do not.
    auto oldest = error("S", 10.0, randomText(100000));
    auto middle = error("S", 11.0, randomText(100001));
    auto newest = error("S", 12.0, randomText(100002));
    auto early = event("S", 9.0, "early");
    // Errors are listed newest first, but the entity takes them oldest first until the next one
    // would not fit. The early event and the two older errors are sent; the newest waits with its
    // sending flag clear and stays in the source. serial is left unchanged, and envelopeLength
    // matches the inflated entry actually sent.
    source.records.errors = {newest, oldest, middle};
    source.records.events = {early};
    auto thrift = builder();

    const std::optional<QByteArray> entity = thrift->entityData();
    ASSERT_TRUE(entity);
    EXPECT_TRUE(TallyThrift::entityFits(entity->size()));
    const SVTUALogEntry entry = ThriftCodec::decode<SVTUALogEntry>(inflate(*entity)).value();
    ASSERT_EQ(entry.instant_msgs.size(), 3u); // the event's message, then one per error
    EXPECT_EQ(entry.instant_msgs.at(1).errors.at(0).ts, 10000);
    EXPECT_EQ(entry.instant_msgs.at(2).errors.at(0).ts, 11000);
    EXPECT_TRUE(early->sendingFlag() && oldest->sendingFlag() && middle->sendingFlag());
    EXPECT_FALSE(newest->sendingFlag());
    EXPECT_EQ(source.serial, 0);
    EXPECT_EQ(source.envelopeLength, inflate(*entity).size());
    EXPECT_TRUE(source.removed.isEmpty());

    // Once those are sent, the rest follows.
    source.records.errors = {newest};
    source.records.events = {};
    ASSERT_TRUE(thrift->entityData());
    EXPECT_TRUE(newest->sendingFlag());
}

TEST_F(TallyThriftTest, RecordTooLargeAloneIsDropped)
{
    // About 400000 Base64 characters compress to roughly 300000 bytes, more than an entity may
    // hold on its own. The record is removed from the source, and the small event is still sent.
    auto huge = error("S", 10.0, randomText(400000));
    auto small = event("S", 11.0, "small");
    source.records.errors = {huge};
    source.records.events = {small};
    auto thrift = builder();

    const std::optional<QByteArray> entity = thrift->entityData();
    ASSERT_TRUE(entity);
    ASSERT_EQ(source.removed.size(), 1);
    EXPECT_EQ(source.removed.first().get(), huge.get());
    EXPECT_TRUE(small->sendingFlag());
    const SVTUALogEntry entry = ThriftCodec::decode<SVTUALogEntry>(inflate(*entity)).value();
    ASSERT_EQ(entry.instant_msgs.size(), 1u);
    EXPECT_EQ(entry.instant_msgs.at(0).events.at(0).name, "small");
}

TEST_F(TallyThriftTest, DescriptionShowsTheEntry)
{
    // The text wraps the entry's own description after the class name.
    EXPECT_TRUE(builder()->description().startsWith(QStringLiteral("<TallyThrift: _UALogEntry=UALogEntry(client_stats:")));
}
