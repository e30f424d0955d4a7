/*
 * Tests the log record classes directly, with no engine or service involved. The areas covered are
 * key-value cleaning in SVANEkv::processDictionary, equality and hashing, GPS presence, attribute
 * maps, 64-bit durations, the CBOR cache round trip through SVANRecordCodec, refusal of damaged
 * caches, and the description text. Each test builds its own records, so no state is shared
 * between tests and they can run in any order.
 */
#include "SVANEkv.h"
#include "SVANError.h"
#include "SVANEvent.h"
#include "SVANLaunch.h"
#include "SVANRecordCodec.h"
#include "SVANTerminate.h"

#include <QCborArray>
#include <QCborValue>

#include <gtest/gtest.h>

using namespace stelvix;

namespace {

// Builds count text entries keyed "k00", "k01" and so on, zero-padded to two digits so the map's
// key order matches the index. It can add a "__ct__" counter entry, which sorts before every "k"
// key because '_' comes before 'k'.
QVariantMap textEntries(int count, bool withCounter)
{
    QVariantMap values;
    for (int i = 0; i < count; ++i)
        values.insert(QStringLiteral("k%1").arg(i, 2, 10, QChar(u'0')), QStringLiteral("v"));
    if (withCounter)
        values.insert(QStringLiteral("__ct__"), QStringLiteral("3"));
    return values;
}

} // namespace

TEST(LogRecords, KeyValueCleaningLimits)
{
    const auto kept = [](const QVariantMap& values) { return SVANEkv::processDictionary(values).size(); };
    // Twelve plain text entries are cut to the ten-entry limit.
    EXPECT_EQ(kept(textEntries(12, false)), 10);
    // Ten text entries plus the counter are all expected to survive, so the counter does not take
    // one of the ten places.
    EXPECT_EQ(kept(textEntries(11, true)), 11); // 12 entries, "__ct__" among them
    EXPECT_EQ(kept(textEntries(3, false)), 3);

    // Every examined entry counts, kept or not: "a" (a number) is dropped and uses up a place.
    QVariantMap mixed = textEntries(10, false);
    // "a" sorts before "k00", so it is examined first. It is dropped but uses one of the ten
    // places, which leaves room for only k00 through k08.
    mixed.insert(QStringLiteral("a"), 5);
    const QVariantMap cleaned = SVANEkv::processDictionary(mixed);
    EXPECT_EQ(cleaned.size(), 9);
    EXPECT_FALSE(cleaned.contains(QStringLiteral("a")));
}

TEST(LogRecords, KeyValueCutsKeysAndValuesByBytes)
{
    const QString value256 = QString(85, QChar(0x4E2D)) + u'x'; // 85 × 3 + 1 bytes
    // The 86 CJK characters take 255 bytes, and "xy" makes 257. The value is expected to be cut to
    // 256 bytes, which drops the "y".
    const QString value257 = QString(85, QChar(0x4E2D)) + QStringLiteral("xy");
    // A 129-byte key is expected to come back cut to 128 bytes rather than being dropped.
    const QString key129 = QString(129, u'k');
    const QVariantMap cleaned = SVANEkv::processDictionary({{"a", value256}, {"b", value257}, {key129, "v"}});
    EXPECT_EQ(cleaned.value("a").toString(), value256);
    EXPECT_EQ(cleaned.value("b").toString().toUtf8().size(), 256);
    EXPECT_TRUE(cleaned.contains(QString(128, u'k')));

    // "n" holds a number, so cleaning at construction drops it; setting the type to "gkv"
    // afterwards does not bring it back.
    SVANEkv game(QStringLiteral("s"), QStringLiteral("level"), QString(), {{"n", 1}, {"t", "x"}});
    game.setType(QStringLiteral("gkv"));
    EXPECT_EQ(game.values(), (QVariantMap{{"t", "x"}})); // cleaned as "ekv" at creation
}

TEST(LogRecords, EqualityIsClassAndTime)
{
    SVANEvent a(QStringLiteral("s1"), 100.5);
    SVANEvent b(QStringLiteral("s2"), 100.5);
    b.setEvent_id(QStringLiteral("other"));
    SVANError c(QStringLiteral("s1"), 100.5);
    SVANEvent d(QStringLiteral("s1"), 100.75);
    // a and b differ in session id and event id but share class and timestamp, so they are equal
    // and hash alike. c has another class and d another timestamp.
    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(a.isEqual(&c));
    EXPECT_FALSE(a.isEqual(&d));
    EXPECT_FALSE(a.isEqual(nullptr));
    EXPECT_TRUE(a.isEqual(&a));
}

TEST(LogRecords, GpsInfoNeedsPositionAndTime)
{
    SVANTerminate terminate(QStringLiteral("s"), 12.0, 1000.0);
    terminate.setLatitude(31.2);
    terminate.setLongitude(121.5);
    // A latitude and longitude alone do not count as GPS info until a GPS time is set.
    EXPECT_FALSE(terminate.hasGPSInfo());
    terminate.setGps_time(1);
    EXPECT_TRUE(terminate.hasGPSInfo());
    // A zero longitude is treated as no position, even though a GPS time is set.
    terminate.setLongitude(0);
    EXPECT_FALSE(terminate.hasGPSInfo());
}

TEST(LogRecords, Attributes)
{
    SVANEvent event(QStringLiteral("s"), 1000.9);
    event.setEvent_id(QStringLiteral("e"));
    event.setLabel(QString(300, u'l'));
    event.setAcc(0);
    event.setDu(5);
    const QVariantMap attributes = event.attributes();
    // The 300-character label is expected to be cut to 256 characters in the attributes.
    EXPECT_EQ(attributes.value("label").toString().size(), 256);
    EXPECT_EQ(attributes.value("ts").toInt(), 1000);
    // The event id appears under the "tag" key rather than under its own name.
    EXPECT_EQ(attributes.value("tag").toString(), QStringLiteral("e"));
    // An acc of zero is left out of the map, while a nonzero du of 5 is kept.
    EXPECT_FALSE(attributes.contains("acc"));
    EXPECT_EQ(attributes.value("du").toLongLong(), 5);
    EXPECT_EQ(attributes.value("session_id").toString(), QStringLiteral("s"));

    SVANTerminate terminate(QStringLiteral("s"), 12.5, 1000.0);
    EXPECT_EQ(terminate.attributes().value("duration").toDouble(), 12.5);
    // With no page views set, the "activities" key is absent; one page view yields a one-element
    // list.
    EXPECT_FALSE(terminate.attributes().contains("activities"));
    terminate.setPageViews({{QStringLiteral("home"), 3}});
    EXPECT_EQ(terminate.attributes().value("activities").toList().size(), 1);

    SVANError error(QStringLiteral("s"), 1000.0);
    error.setContext(QStringLiteral("boom"));
    EXPECT_EQ(error.attributes().value("message_type").toString(), QStringLiteral("error"));
    EXPECT_EQ(error.attributes().value("context").toString(), QStringLiteral("boom"));
    // The error attributes carry a fixed "error" message type and a date string of 10 characters.
    EXPECT_EQ(error.attributes().value("date").toString().size(), 10);
}

TEST(LogRecords, DurationsAreSixtyFourBit)
{
    SVANEvent event(QStringLiteral("s"), 1000.0);
    event.updateDu(1000.0 + 30.0 * 86400.0);
    // Thirty days is 30 × 86400 × 1000 = 2,592,000,000 ms, which exceeds 2^31 = 2,147,483,648.
    EXPECT_EQ(event.du(), qint64(30) * 86400 * 1000); // above 2^31
    SVANEkv ekv(QStringLiteral("s"), QStringLiteral("id"), QString(), {}, 1000.0);
    ekv.updateDu(1002.5);
    // The record was created at 1000.0 and updated at 1002.5, so du is 2.5 s = 2500 ms.
    EXPECT_EQ(ekv.du(), 2500);
}

TEST(LogRecords, CacheRoundTripOfEveryClass)
{
    // Builds one record of each class with edge values: non-ASCII page names, a negative
    // longitude, acc at 2^40, du above 2^33, an unset label and a null session id.
    auto launch = std::make_shared<SVANLaunch>(QStringLiteral("s1"), 1000.25);
    auto terminate = std::make_shared<SVANTerminate>(QStringLiteral("s1"), 61.5, 1100.0);
    terminate->setPageViews({{QStringLiteral("主页"), 3}, {QStringLiteral("b"), 4}});
    terminate->setLatitude(31.2);
    terminate->setLongitude(-121.5);
    terminate->setGps_time(1100000);
    auto event = std::make_shared<SVANEvent>(QStringLiteral("s1"), 1200.0);
    event->setEvent_id(QStringLiteral("e"));
    event->setAcc(qint64(1) << 40);
    event->setDu((qint64(1) << 33) + 5);
    event->setValues({{"a", "b"}});
    event->setSendingFlag(true);
    auto ekv = std::make_shared<SVANEkv>(QStringLiteral("s1"), QStringLiteral("id"), QStringLiteral("pk"), QVariantMap{{"x", "y"}}, 1300.0);
    ekv->setType(QStringLiteral("gkv"));
    ekv->setDu(77);
    auto error = std::make_shared<SVANError>(QString(), 1400.0);
    error->setContext(QStringLiteral("崩溃\nstack"));

    const QList<SVANRecord> records{launch, terminate, event, ekv, error};
    const auto back = SVANRecordCodec::decodeList(SVANRecordCodec::encodeList(records));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        EXPECT_STREQ(back->at(i)->className(), records.at(i)->className());
        // Re-encoding each decoded record and comparing the maps means any field lost or altered
        // on decoding would show up here.
        EXPECT_EQ(SVANRecordCodec::encode(*back->at(i)), SVANRecordCodec::encode(*records.at(i)));
    }
    const auto& event2 = dynamic_cast<const SVANEvent&>(*back->at(2));
    EXPECT_EQ(event2.acc(), qint64(1) << 40);
    EXPECT_EQ(event2.du(), (qint64(1) << 33) + 5);
    EXPECT_TRUE(event2.sendingFlag());
    // A label that was never set is expected to stay null after the round trip, not become an
    // empty string.
    EXPECT_TRUE(event2.label().isNull());
    const auto& terminate2 = dynamic_cast<const SVANTerminate&>(*back->at(1));
    EXPECT_EQ(terminate2.pageViews(), terminate->pageViews());
    EXPECT_EQ(terminate2.date(), terminate->date());
    EXPECT_EQ(dynamic_cast<const SVANEkv&>(*back->at(3)).type(), QStringLiteral("gkv"));
    EXPECT_TRUE(back->at(4)->session_id().isNull());

    const auto typed = SVANRecordCodec::decodeListOf<SVANEvent>(SVANRecordCodec::encodeList({event}));
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->first()->event_id(), QStringLiteral("e"));
    // The typed decoder refuses the whole list when any record is not of the requested class.
    EXPECT_FALSE(SVANRecordCodec::decodeListOf<SVANEvent>(SVANRecordCodec::encodeList({launch})));
}

TEST(LogRecords, DamagedCacheIsRefused)
{
    auto event = std::make_shared<SVANEvent>(QStringLiteral("s"), 1.0);
    // Each damaged input below starts from a valid encoding and changes one thing: a text value
    // where a number belongs, an unsupported version, an unknown class, malformed bytes or a
    // truncated payload.
    QCborMap map = SVANRecordCodec::encode(*event);
    map.insert(QStringLiteral("self.acc"), QStringLiteral("many"));
    const QCborMap wrongType{{QStringLiteral("format"), QStringLiteral("stelvix-records")},
                             {QStringLiteral("version"), 1},
                             {QStringLiteral("records"), QCborArray{map}}};
    QCborMap wrongVersion = wrongType;
    wrongVersion.insert(QStringLiteral("version"), 2);
    QCborMap unknownClass = SVANRecordCodec::encode(*event);
    unknownClass.insert(QStringLiteral("class"), QStringLiteral("NSObject"));

    EXPECT_FALSE(SVANRecordCodec::decodeList(QCborValue(wrongType).toCbor()));
    EXPECT_FALSE(SVANRecordCodec::decodeList(QCborValue(wrongVersion).toCbor()));
    EXPECT_FALSE(SVANRecordCodec::decode(unknownClass));
    EXPECT_FALSE(SVANRecordCodec::decodeList(QByteArray("\xbf\x61", 2)));
    EXPECT_FALSE(SVANRecordCodec::decodeList(SVANRecordCodec::encodeList({event}).chopped(3)));
    // An empty list is expected to decode successfully, so an empty cache is not mistaken for a
    // damaged one.
    EXPECT_TRUE(SVANRecordCodec::decodeList(SVANRecordCodec::encodeList({})));
}

TEST(LogRecords, DescriptionNamesClassAndFields)
{
    SVANEvent event(QStringLiteral("s"), 2.0);
    event.setEvent_id(QStringLiteral("e"));
    const QString text = event.description();
    // The description starts with the class name and object address, then lists the fields in a
    // fixed order.
    EXPECT_TRUE(text.startsWith(QStringLiteral("<SVANEvent(0x"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(": ts=2.000000, type=event, "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("sendingFlag=0,  event_id=e,label=,acc=0,du=0"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(u'>'));
}
