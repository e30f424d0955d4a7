/*
 * Checks the Thrift binary encoding of the SVT records through ThriftCodec, and the text that
 * description() gives for them. Expected bytes are written as spaced hex: each field is a type
 * byte, a two-byte big-endian field id and its value, and every struct ends with a 00 stop byte.
 * The tests pin exact bytes for set, unset and defaulted fields. They show that the decoder skips
 * unknown ids and mismatched types but refuses malformed or hostile input. Finally they round-trip
 * one fully populated log entry and every record nested in it, requiring a second encoding to
 * match the first byte for byte.
 */
#include "SVTDescription.h"
#include "SVTRecords.h"
#include "ThriftCodec.h"

#include <gtest/gtest.h>

using namespace stelvix;

namespace {

// Drops the spaces so expected bytes can be grouped by field; "0A 0001" becomes the three bytes 0A
// 00 01.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Encodes a record and records a failed encode as a test failure. It then returns empty bytes, so
// the caller's comparison fails instead of throwing on an empty optional.
template <typename Record>
QByteArray bytesOf(const Record& record)
{
    const std::optional<QByteArray> bytes = ThriftCodec::encode(record);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(QByteArray());
}

} // namespace

TEST(RecordWire, ExampleBytes)
{
    // A string field is type 0B, id 1, a four-byte length of 2 and then the two bytes of the
    // domain.
    SVTIdJournal journal;
    journal.__set_domain("mc");
    EXPECT_EQ(bytesOf(journal), hex("0B 0001 00000002 6D63 00"));

    SVTActivateMsg activation;
    activation.__set_ts(1000);
    // An i64 value takes eight big-endian bytes, so 1000 is written as 00000000000003E8.
    EXPECT_EQ(bytesOf(activation), hex("0A 0001 00000000000003E8 00"));

    // A default SVTClientStats still writes its fields 1 and 2 as zero i32s. A default
    // SVTIdSnapshot or SVTUALogEntry writes nothing but the stop byte.
    EXPECT_EQ(bytesOf(SVTClientStats{}), hex("08 0001 00000000 08 0002 00000000 00"));
    EXPECT_EQ(bytesOf(SVTIdSnapshot{}), hex("00"));
    EXPECT_EQ(bytesOf(SVTUALogEntry{}), hex("00"));
}

TEST(RecordWire, PresentScalarsAreWrittenEvenWhenZero)
{
    // Whether a field is set, not whether it is non-zero, decides whether it is written. Version 0
    // goes out as field 3 with four zero bytes.
    SVTIdSnapshot snapshot;
    snapshot.__set_version(0);
    EXPECT_EQ(bytesOf(snapshot), hex("08 0003 00000000 00"));

    SVTAppInfo app;
    // The enumeration is written as an i32 field, here field 5 with the value 1.
    app.__set_sdk_type(schema::SDKType::IOS);
    EXPECT_EQ(bytesOf(app), hex("08 0005 00000001 00"));
}

TEST(RecordWire, UnsetScalarKeepsItsValueButIsNotWritten)
{
    SVTIdSnapshot snapshot;
    snapshot.__set_identity("abc");
    snapshot.__set_ts(5);
    snapshot.__set_version(1);
    // description prints the in-memory values whether or not a field is marked set.
    EXPECT_EQ(description(snapshot), QStringLiteral("IdSnapshot(identity:\"abc\",ts:5,version:1)"));

    // Clearing only the isset flag leaves ts at 5 in memory and in the description. The encoder
    // skips it, so the bytes hold just field 1 (length 3) and field 3.
    snapshot.__isset.ts = false;
    EXPECT_EQ(snapshot.ts, 5);
    EXPECT_EQ(bytesOf(snapshot), hex("0B 0001 00000003 616263  08 0003 00000001 00"));
    EXPECT_EQ(description(snapshot), QStringLiteral("IdSnapshot(identity:\"abc\",ts:5,version:1)"));

    // A field absent from the bytes decodes as unset with its default 0, so the value 5 does not
    // survive a round trip.
    const auto back = ThriftCodec::decode<SVTIdSnapshot>(bytesOf(snapshot));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->__isset.ts);
    EXPECT_EQ(back->ts, 0);
}

TEST(RecordWire, DescriptionListsEveryField)
{
    // Unset strings print as a quoted "(null)", unset nested structs and containers as a bare
    // (null), and scalars as their value. Fields appear in declaration order.
    EXPECT_EQ(description(SVTIdSnapshot{}), QStringLiteral("IdSnapshot(identity:\"(null)\",ts:0,version:0)"));
    EXPECT_EQ(description(SVTResolution{}), QStringLiteral("Resolution(height:0,width:0)"));
    EXPECT_EQ(description(SVTUALogEntry{}),
              QStringLiteral("UALogEntry(client_stats:(null),app_info:(null),device_info:(null),misc_info:(null),"
                             "activate_msg:(null),instant_msgs:(null),sessions:(null),imprint:(null),id_tracking:(null))"));
    // A list prints in brackets, with each element shown in its own description form.
    SVTSession session;
    session.__set_pages({SVTPage{}});
    EXPECT_TRUE(description(session).contains(QStringLiteral(",pages:[Page(page_name:\"(null)\",duration:0)],locations:(null),")));
}

TEST(RecordWire, NestedStructsAndContainers)
{
    // A default SVTDeviceInfo has no set fields. Once resolution is set, it is written as struct
    // field 9, holding its own i32 fields 1 and 2 (0x470 is 1136, 0x280 is 640) and its own stop
    // byte, before the outer stop byte.
    SVTDeviceInfo device;
    EXPECT_EQ(bytesOf(device), hex("00"));
    SVTResolution resolution;
    resolution.__set_height(1136);
    resolution.__set_width(640);
    device.__set_resolution(resolution);
    EXPECT_EQ(bytesOf(device), hex("0C 0009  08 0001 00000470  08 0002 00000280 00  00"));

    SVTUALogEntry entry;
    // An empty but set list is still written: type 0F, field 7, element type 0C and a count of 0.
    entry.__set_sessions({});
    EXPECT_EQ(bytesOf(entry), hex("0F 0007 0C 00000000 00"));

    SVTImprint imprint;
    // A map header carries the key type 0B, the value type 0C and a four-byte count.
    imprint.__set_property({});
    EXPECT_EQ(bytesOf(imprint), hex("0D 0001 0B 0C 00000000 00"));

    SVTEvent event;
    // One map entry is a string key of length 1, then the default SVTPropertyValue as a lone stop
    // byte.
    event.__set_properties({{"k", SVTPropertyValue{}}});
    EXPECT_EQ(bytesOf(event), hex("0D 0002 0B 0C 00000001  00000001 6B  00  00"));
}

TEST(RecordWire, UnknownIdsAndWrongTypesAreSkipped)
{
    // Field 2 as i32 instead of i64, then an unknown field 7 of type string, then version 3.
    const auto snapshot = ThriftCodec::decode<SVTIdSnapshot>(hex("08 0002 00000005  0B 0007 00000002 7878  08 0003 00000003 00"));
    // Field 2 arrived with type 08 where the record expects an i64, so it is skipped and ts stays
    // unset rather than being read at the wrong width. The unknown field 7 is skipped by its
    // length, and decoding goes on to field 3.
    ASSERT_TRUE(snapshot);
    EXPECT_FALSE(snapshot->__isset.ts);
    EXPECT_FALSE(snapshot->__isset.identity);
    EXPECT_TRUE(snapshot->__isset.version);
    EXPECT_EQ(snapshot->version, 3);

    // A lone stop byte is a valid empty struct and leaves every field unset.
    const auto empty = ThriftCodec::decode<SVTIdSnapshot>(hex("00"));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->__isset.identity || empty->__isset.ts || empty->__isset.version);

    // A reply whose resp_code arrives as a string and which has no imprint.
    const auto reply = ThriftCodec::decode<SVTResponse>(hex("0B 0001 00000001 31  0B 0002 00000002 6F6B 00"));
    ASSERT_TRUE(reply);
    // The string in field 1 is skipped because its type does not match, so resp_code stays unset
    // at 0. The msg field still decodes.
    EXPECT_FALSE(reply->__isset.resp_code);
    EXPECT_EQ(reply->resp_code, 0);
    EXPECT_FALSE(reply->__isset.imprint);
    EXPECT_EQ(reply->msg, "ok");
}

// Thrift's reader casts every type byte to its type enumeration before it looks at it: bytes that
// are not one whole struct never reach it.
TEST(RecordWire, BytesThatAreNotOneWholeStructAreRefusedBeforeTheyAreRead)
{
    // Seventy nested struct headers, each opening field 1 as a struct, are later closed by seventy
    // stop bytes plus the outer one. The input is therefore well formed apart from its depth.
    QByteArray deep;
    for (int i = 0; i < 70; ++i)
        deep += hex("0C 0001");
    const struct {
        const char* name;
        QByteArray bytes;
    } refused[] = {
        {"an HTML page", "<html>not thrift</html>"},
        {"nothing", {}},
        {"a field type the encoding has not", hex("3C 0001 00000001 00")},
        {"a list of such elements, even empty", hex("0F 0001 3C 00000000 00")},
        {"a map of such values", hex("0D 0001 0B 3C 00000000 00")},
        {"an i32 cut short", hex("08 0001 000000")},
        {"a string longer than the bytes", hex("0B 0001 00000010 6F6B 00")},
        {"a negative length", hex("0B 0001 FFFFFFFF 00")},
        {"a struct without its end", hex("0C 0001 08 0001 00000001")},
        {"structs nested deeper than Thrift reads", deep + QByteArray(70, '\0') + hex("00")},
    };
    // Every case reports the same error text, whatever its cause, and an empty decode result shows
    // the refusal.
    for (const auto& c : refused) {
        QString error;
        EXPECT_FALSE(ThriftCodec::decode<SVTResponse>(c.bytes, &error)) << c.name;
        EXPECT_EQ(error, QStringLiteral("not a Thrift struct")) << c.name;
    }
    // As a control, a map whose key and value types are valid decodes even when empty, and the
    // property is marked set with no entries.
    const auto empty = ThriftCodec::decode<SVTImprint>(hex("0D 0001 0B 0C 00000000  00"));
    EXPECT_TRUE(empty && empty->__isset.property && empty->property.empty());
}

TEST(RecordWire, RepeatedMapKeyKeepsTheSecondValue)
{
    // property: {"a": {value "1"}, "a": {value "2"}}
    const auto imprint = ThriftCodec::decode<SVTImprint>(
        hex("0D 0001 0B 0C 00000002  00000001 61  0B 0001 00000001 31 00  00000001 61  0B 0001 00000001 32 00  00"));
    // Both entries carry key "a". The later one replaces the earlier, so a single entry with value
    // "2" remains instead of the input being refused.
    ASSERT_TRUE(imprint);
    ASSERT_EQ(imprint->property.size(), 1u);
    EXPECT_EQ(imprint->property.at("a").value, "2");
}

TEST(RecordWire, NestedClientStatsStartsFromItsDefaults)
{
    // Only field 3 of the nested client_stats is present (80 ms). Fields 1 and 2 still come out
    // set at zero, because the nested struct starts from the same defaults that make a default
    // SVTClientStats write them.
    const auto entry = ThriftCodec::decode<SVTUALogEntry>(hex("0C 0001  08 0003 00000050 00  00"));
    ASSERT_TRUE(entry);
    const SVTClientStats& stats = entry->client_stats;
    EXPECT_TRUE(stats.__isset.successful_requests && stats.__isset.failed_requests && stats.__isset.last_request_spent_ms);
    EXPECT_EQ(stats.successful_requests, 0);
    EXPECT_EQ(stats.failed_requests, 0);
    EXPECT_EQ(stats.last_request_spent_ms, 80);
}

TEST(RecordWire, HostileAndTruncatedInputIsRefused)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Each count or length claims more than the input holds, or the input stops before a value or
    // the final stop byte. decode must return no value and fill in the error text, even for a list
    // that would only be skipped.
    const std::vector<Case> cases = {
        {"list count far beyond the input", hex("0F 0002 0C 7FFFFFFF 00")},
        {"negative list count", hex("0F 0002 0C FFFFFFFF 00")},
        {"map count far beyond the input", hex("0D 0001 0B 0C 40000000 00")},
        {"string longer than the input", hex("0B 0003 7FFFFFF0 6162")},
        {"skipped list of an unknown field", hex("0F 0009 08 7FFFFFFF 00")},
        {"truncated i64", hex("0A 0002 0000")},
        {"no end of fields", hex("0B 0003 00000001 61")},
        {"empty input", QByteArray()},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(ThriftCodec::decode<SVTIdTracking>(c.bytes, &error).has_value()) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

namespace {

// Sets every imprint field, with a negative timestamp and a second key of non-ASCII UTF-8 bytes,
// so round trips exercise both key and integer encoding.
SVTImprint sampleImprint()
{
    SVTImprintValue value;
    value.__set_value("v");
    value.__set_ts(-7);
    value.__set_guid("g");
    SVTImprint imprint;
    imprint.__set_property({{"k", value}, {"\xe4\xb8\xad", value}});
    imprint.__set_version(2);
    imprint.__set_checksum("c");
    return imprint;
}

// Builds a log entry with every record type present and every field set. It uses INT64_MIN and
// INT64_MAX, negative offsets and coordinates, a property value with no field set, two identical
// events and one empty instant message, so a round trip covers each field and edge value.
SVTUALogEntry sampleEntry()
{
    SVTResolution resolution;
    resolution.__set_height(1);
    resolution.__set_width(2);
    SVTDeviceInfo device;
    device.__set_device_id("d");
    device.__set_idmd5("m");
    device.__set_resolution(resolution);
    device.__set_device_manutime(INT64_MIN);
    device.__set_device_name("n");
    SVTAppInfo app;
    app.__set_key("k");
    app.__set_version_index(3);
    app.__set_sdk_type(schema::SDKType::IOS);
    app.__set_wrapper_version("w");
    SVTMiscInfo misc;
    misc.__set_time_zone(-3);
    misc.__set_latitude(31.25);
    misc.__set_longitude(-121.5);
    misc.__set_latency(9);
    misc.__set_access_type(schema::AccessType::WIFI);
    misc.__set_access_subtype("s");
    SVTPropertyValue text;
    text.__set_string_value("t");
    SVTPropertyValue number;
    number.__set_long_value(INT64_MAX);
    SVTEvent event;
    event.__set_name("e");
    event.__set_properties({{"a", text}, {"b", number}, {"c", SVTPropertyValue{}}});
    event.__set_duration(5);
    event.__set_acc(-1);
    event.__set_ts(6);
    SVTError error;
    error.__set_ts(7);
    error.__set_context("\xe5\xb4\xa9\xe6\xba\x83");
    SVTInstantMsg message;
    message.__set_id("s");
    message.__set_errors({error});
    message.__set_events({event, event});
    SVTPage page;
    page.__set_page_name("p");
    page.__set_duration(3000);
    SVTLocation location;
    location.__set_lat(1.5);
    location.__set_lng(-2.5);
    location.__set_ts(8);
    SVTTraffic traffic;
    traffic.__set_upload_traffic(1);
    traffic.__set_download_traffic(2);
    SVTSession session;
    session.__set_id("s");
    session.__set_start_time(1);
    session.__set_end_time(2);
    session.__set_duration(1);
    session.__set_pages({page});
    session.__set_locations({location});
    session.__set_traffic(traffic);
    SVTActivateMsg activation;
    activation.__set_ts(9);
    SVTClientStats stats;
    stats.__set_last_request_spent_ms(10);
    SVTIdSnapshot snapshot;
    snapshot.__set_identity("i");
    snapshot.__set_ts(11);
    snapshot.__set_version(1);
    SVTIdJournal journal;
    journal.__set_domain("oid");
    journal.__set_old_id("o");
    journal.__set_new_id("n");
    journal.__set_ts(12);
    SVTIdTracking tracking;
    tracking.__set_snapshots({{"oid", snapshot}});
    tracking.__set_journals({journal});
    tracking.__set_checksum("checksum");

    SVTUALogEntry entry;
    entry.__set_client_stats(stats);
    entry.__set_app_info(app);
    entry.__set_device_info(device);
    entry.__set_misc_info(misc);
    entry.__set_activate_msg(activation);
    entry.__set_instant_msgs({message, SVTInstantMsg{}});
    entry.__set_sessions({session});
    entry.__set_imprint(sampleImprint());
    entry.__set_id_tracking(tracking);
    return entry;
}

// Encodes, decodes and compares with operator==, printing both descriptions on a mismatch. It then
// re-encodes the decoded copy, showing that the encoding is stable and not only lossless.
template <typename Record>
void expectRoundTrip(const Record& record)
{
    const QByteArray bytes = bytesOf(record);
    const std::optional<Record> back = ThriftCodec::decode<Record>(bytes);
    ASSERT_TRUE(back) << typeid(Record).name();
    EXPECT_TRUE(*back == record) << description(*back).toStdString() << "\n" << description(record).toStdString();
    EXPECT_EQ(bytesOf(*back), bytes);
}

} // namespace

TEST(RecordWire, RoundTripsOfEveryRecord)
{
    // Round-trips the whole entry, then each nested record on its own, so a failure points at the
    // record type that has it.
    const SVTUALogEntry entry = sampleEntry();
    expectRoundTrip(entry);
    expectRoundTrip(entry.client_stats);
    expectRoundTrip(entry.app_info);
    expectRoundTrip(entry.device_info);
    expectRoundTrip(entry.device_info.resolution);
    expectRoundTrip(entry.misc_info);
    expectRoundTrip(entry.activate_msg);
    expectRoundTrip(entry.instant_msgs.front());
    expectRoundTrip(entry.instant_msgs.front().errors.front());
    expectRoundTrip(entry.instant_msgs.front().events.front());
    expectRoundTrip(entry.instant_msgs.front().events.front().properties.at("b"));
    expectRoundTrip(entry.sessions.front());
    expectRoundTrip(entry.sessions.front().pages.front());
    expectRoundTrip(entry.sessions.front().locations.front());
    expectRoundTrip(entry.sessions.front().traffic);
    expectRoundTrip(entry.imprint);
    expectRoundTrip(entry.imprint.property.at("k"));
    expectRoundTrip(entry.id_tracking);
    expectRoundTrip(entry.id_tracking.snapshots.at("oid"));
    expectRoundTrip(entry.id_tracking.journals.front());

    SVTResponse response;
    response.__set_resp_code(1);
    response.__set_msg("ok");
    response.__set_imprint(sampleImprint());
    expectRoundTrip(response);

    // The envelope is checked on its own. Its entity holds binary bytes including a zero byte and
    // 0xFF, built with an explicit length of 4 so the embedded zero does not cut the string short.
    SVEnvelope envelope;
    envelope.__set_version("V1.0");
    envelope.__set_address("key");
    envelope.__set_signature(std::string(64, 'a'));
    envelope.__set_serial_num(3);
    envelope.__set_ts_secs(1400000000);
    envelope.__set_length(512);
    envelope.__set_entity(std::string("\x78\x9c\x00\xff", 4));
    envelope.__set_guid(std::string(64, 'b'));
    envelope.__set_checksum(std::string(32, 'c'));
    expectRoundTrip(envelope);
    // Binary fields are described as lowercase hex inside angle brackets rather than as text.
    EXPECT_TRUE(description(envelope).contains(QStringLiteral(",entity:<789c00ff>,")));
}
