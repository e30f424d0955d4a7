/*
 * Exercises the analytics helpers in SVANUtil, SVANUtils and SVANDeflated, the debug log gate, and
 * TallyApp's report policy and send interval rules. A local zlib inflate turns compressed output
 * back into text so each stream can be compared with its input. A Qt message handler collects log
 * text into a list in this file, so the logging test can see which lines reached it. That test
 * installs a shared TallyApp and the handler, and removes both before checking, so later tests see
 * neither. Most cases are tables pairing an input with its expected value, with the input streamed
 * into the failure message.
 */
#include "SVANDeflated.h"
#include "SVANUtil.h"
#include "SVANUtils.h"
#include "StelvixLog.h"
#include "TallyApp.h"

#include <UserDefaults.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <limits>

using namespace stelvix;

namespace {

// Inflates into a buffer of exactly size bytes, so size must be at least the inflated length;
// otherwise uncompress fails and the marker text comes back, which can never equal the expected
// text.
QByteArray inflate(const QByteArray& stream, qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    // uncompress reads length as the buffer's capacity and writes back the number of bytes it
    // produced.
    uLongf length = uLongf(size);
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(stream.constData()),
                   uLong(stream.size())) != Z_OK)
        return "<inflate failed>";
    // Drops any unused tail when the stream inflated to fewer bytes than size.
    out.truncate(qsizetype(length));
    return out;
}

// Lives across tests, so the logging test clears it before installing capture.
QStringList captured;

void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    captured << message;
}

} // namespace

TEST(SVANUtil, HexAndHashes)
{
    // The second argument is a byte count: 2 renders both bytes and 0 gives an empty string.
    EXPECT_EQ(SVANUtil::bytesToHexString(QByteArray::fromHex("0aff"), 2), QStringLiteral("0aff"));
    EXPECT_EQ(SVANUtil::bytesToHexString(QByteArray::fromHex("0aff"), 0), QStringLiteral(""));
    // md5 gives upper-case hex, while md5DataWithData gives raw bytes that toHex renders in lower
    // case.
    EXPECT_EQ(SVANUtil::md5(QStringLiteral("abc")), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    // The text is hashed up to its first NUL.
    EXPECT_EQ(SVANUtils::md5Value(QStringLiteral("abc") + QChar(0) + QStringLiteral("def")), SVANUtil::md5(QStringLiteral("abc")));
    EXPECT_EQ(SVANUtil::md5DataWithData("abc").toHex(), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(SVANUtil::sha1WithString(QStringLiteral("abc")), QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
    EXPECT_EQ(SVANUtil::md5BytesWithString(QStringLiteral("abc")).size(), 16);
    // Both checks are needed because a null QString compares equal to an empty literal;
    // returnCheck must give an empty but non-null string.
    EXPECT_EQ(SVANUtil::returnCheck(QString()), QStringLiteral(""));
    EXPECT_FALSE(SVANUtil::returnCheck(QString()).isNull());
}

TEST(SVANUtil, ProtocolConstants)
{
    EXPECT_EQ(SVANUtil::sdkVersionString(), QStringLiteral("3.1.8"));
    EXPECT_EQ(SVANUtil::sdkTypeString(), QStringLiteral("iOS"));
    EXPECT_EQ(SVANUtil::deviceMacAddressString(), QStringLiteral("02:00:00:00:00:00"));
    EXPECT_EQ(SVANUtil::idfa(), QStringLiteral(""));
    EXPECT_FALSE(SVANUtil::isDebugging());
    EXPECT_EQ(SVANUtils::utilsVersion(), QStringLiteral("1.2.4"));
}

TEST(SVANUtil, SessionIdsAreFreshUpperCaseMd5s)
{
    // Two calls with the same key must differ, so the id cannot depend on the key alone.
    const QString first = SVANUtil::sessionId(QStringLiteral("key"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(first).hasMatch()) << first.toStdString();
    EXPECT_NE(first, SVANUtil::sessionId(QStringLiteral("key")));
}

TEST(SVANUtil, ByteLimitedTexts)
{
    const QString threeChinese = QStringLiteral("中文字"); // 3 UTF-8 bytes each
    // The limit counts UTF-8 bytes and only whole characters are kept: 7 bytes hold two 3-byte
    // characters (6), and the third would need 9.
    EXPECT_EQ(SVANUtil::getString(threeChinese, 7), QStringLiteral("中文"));
    EXPECT_EQ(SVANUtil::getString(threeChinese, 9), threeChinese);
    EXPECT_EQ(SVANUtil::getString(threeChinese, 2), QStringLiteral(""));
    const QString emoji = QStringLiteral("a😀b"); // 1 + 4 + 1 bytes
    // 4 bytes cannot hold "a" plus the 4-byte emoji (5 in all), so only "a" is kept and the
    // surrogate pair is never split.
    EXPECT_EQ(SVANUtil::getString(emoji, 4), QStringLiteral("a"));
    EXPECT_EQ(SVANUtil::getString(emoji, 5), QStringLiteral("a😀"));
}

TEST(SVANUtil, Milliseconds)
{
    struct Case {
        double seconds;
        qint64 ms;
    };
    // 1.0019 s gives 1001 ms in both signs, so fractions are cut toward zero. NaN gives 0, and
    // infinities or values too big for qint64, such as 1e300, saturate at the qint64 limits.
    const Case cases[] = {
        {1.0019, 1001},
        {-1.0019, -1001},
        {1400000000.5, 1400000000500},
        {0.0, 0},
        {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<qint64>::max()},
        {-std::numeric_limits<double>::infinity(), std::numeric_limits<qint64>::min()},
        {1e300, std::numeric_limits<qint64>::max()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SVANUtil::milliseconds(c.seconds), c.ms) << c.seconds;
    // Whole seconds are cut, not rounded: .99 is dropped.
    EXPECT_EQ(SVANUtil::wholeSeconds(1400000000.99), 1400000000);
}

TEST(SVANUtil, Deflate)
{
    // Empty input still yields a stream rather than nullopt.
    const std::optional<QByteArray> empty = SVANUtil::deflatedData({});
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, QByteArray::fromHex("789c030000000001")); // zlib's empty stream at the default level
    const QByteArray text = QByteArray("stelvix ").repeated(1000);
    const std::optional<QByteArray> stream = SVANUtil::deflatedData(text);
    ASSERT_TRUE(stream);
    // 1000 copies of an 8-byte word (8000 bytes) must shrink below 800 bytes.
    EXPECT_LT(stream->size(), text.size() / 10);
    EXPECT_EQ(inflate(*stream, text.size()), text);

    const std::optional<QByteArray> prefixed = SVANDeflated::deflatedDataPrefixedWith("PRE", 9, text);
    ASSERT_TRUE(prefixed);
    EXPECT_TRUE(prefixed->startsWith("PRE\x78"));
    EXPECT_EQ(inflate(prefixed->mid(3), text.size()), text);
    // zlib levels run from 0 to 9, so 42 makes the call fail with nullopt.
    EXPECT_FALSE(SVANDeflated::deflatedDataPrefixedWith({}, 42, text)); // no such level
}

TEST(SVANUtil, UrlJsonAndQueries)
{
    // Only letters, digits and -._~ stay as they are; every other character, including / ! * ' (
    // ), is percent-encoded, and é becomes its two UTF-8 bytes.
    EXPECT_EQ(SVANUtil::urlEncode(QStringLiteral("a b&c/é!*'();:@=+$,?%#[]~-._")),
              QStringLiteral("a%20b%26c%2F%C3%A9%21%2A%27%28%29%3B%3A%40%3D%2B%24%2C%3F%25%23%5B%5D~-._"));
    EXPECT_EQ(SVANUtils::urlDecode(QStringLiteral("a%20b%C3%A9")), QStringLiteral("a bé"));
    EXPECT_EQ(SVANUtils::base64Encode(QStringLiteral("abc")), QStringLiteral("YWJj"));

    EXPECT_EQ(SVANUtil::JSONFragment(QVariantMap{{"a", 1}}), QStringLiteral("{\"a\":1}"));
    EXPECT_EQ(SVANUtil::JSONFragment(QStringLiteral("x")), QStringLiteral("\"x\""));
    EXPECT_EQ(SVANUtil::JSONValue(QStringLiteral("{\"a\":[1,\"b\"]}")).toMap().value("a").toList().size(), 2);
    EXPECT_EQ(SVANUtil::JSONValue(QStringLiteral("12")).toInt(), 12);
    EXPECT_FALSE(SVANUtil::JSONValue(QStringLiteral("{oops")).isValid());

    // Pairs without exactly one '=' are dropped, so "broken" and "c=1=2" vanish; values are
    // percent-decoded.
    const QVariantMap query = SVANUtils::dictionaryWithQueryString(QStringLiteral("a=1&b=x%20y&broken&c=1=2"));
    EXPECT_EQ(query, (QVariantMap{{"a", "1"}, {"b", "x y"}}));
    // QVariantMap iterates keys in sorted order, so the query string comes out as a then b; the
    // space is encoded as %20.
    EXPECT_EQ(SVANUtils::queryStringWithDictionary({{"a", "1"}, {"b", "x y"}}), QStringLiteral("a=1&b=x%20y"));
}

TEST(SVANUtil, DictionaryLookups)
{
    const QVariant dictionary = QVariantMap{{"s", "text"}, {"n", 42}, {"ns", "17"}, {"bad", "17x"}, {"null", QVariant::fromValue(nullptr)}};
    EXPECT_EQ(SVANUtils::getStringFromDictionary(dictionary, "s"), QStringLiteral("text"));
    // Numbers come back as their text, and a null value as an empty string.
    EXPECT_EQ(SVANUtils::getStringFromDictionary(dictionary, "n"), QStringLiteral("42"));
    EXPECT_EQ(SVANUtils::getStringFromDictionary(dictionary, "null"), QStringLiteral(""));
    EXPECT_EQ(SVANUtils::getStringFromDictionary(QStringLiteral("not a map"), "s"), QStringLiteral(""));
    EXPECT_EQ(SVANUtils::getIntergerFromDictionary(dictionary, "n"), 42);
    EXPECT_EQ(SVANUtils::getIntergerFromDictionary(dictionary, "ns"), 17);
    // Text that is not a whole integer, or a missing key, yields qint64's maximum as a "no value"
    // marker, which callers must test for.
    EXPECT_EQ(SVANUtils::getIntergerFromDictionary(dictionary, "bad"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(SVANUtils::getIntergerFromDictionary(dictionary, ""), std::numeric_limits<qint64>::max());
    // A key whose value is not a map gives an empty map.
    EXPECT_TRUE(SVANUtils::getDictionaryFromDictionary(dictionary, "s").isEmpty());
    EXPECT_TRUE(SVANUtils::isPureInt("-12"));
    EXPECT_FALSE(SVANUtils::isPureInt("1.5"));
    EXPECT_TRUE(SVANUtils::isPureFloat("1.5"));
    // 100 draws check that every result lies within -2..2 inclusive; they do not prove both ends
    // are reached.
    for (int i = 0; i < 100; ++i) {
        const int r = SVANUtils::getRand(-2, 2);
        EXPECT_TRUE(r >= -2 && r <= 2) << r;
    }
}

TEST(SVANUtil, StringDecodeShiftsEveryUnitDown)
{
    // Each UTF-16 unit is lowered by one, and 0 wraps round to 0xFFFF.
    EXPECT_EQ(SVANUtil::svStringDecode(QStringLiteral("bcd")), QStringLiteral("abc"));
    EXPECT_EQ(SVANUtil::svStringDecode(QString(QChar(0))), QString(QChar(0xFFFF)));
}

TEST(StelvixLog, DebugLinesOnlyWhileLoggingIsOn)
{
    // debugLog consults the shared instance, so one is installed first.
    auto app = std::make_shared<TallyApp>();
    TallyApp::setSharedInstance(app);
    captured.clear();
    // The previous handler is kept so it can be put back.
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    // Logging is off by default (see Defaults below), so this line must not reach the handler.
    debugLog(QStringLiteral("hidden %1"));
    app->setLogEnabled(true);
    debugLog(QStringLiteral("shown"));
    // Both handler and instance are restored before the check, so a failure does not leave them
    // set for later tests.
    qInstallMessageHandler(previous);
    TallyApp::setSharedInstance(nullptr);
    // Each message arrives with the "Stelvix: " prefix added.
    EXPECT_EQ(captured, QStringList{QStringLiteral("Stelvix: shown")});
}

TEST(TallyApp, ReportPolicyMapping)
{
    const struct {
        int given;
        const char* os;
        int stored;
    } cases[] = {{0, "6.1", 1}, {1, "6.1", 1}, {2, "6.1", 1}, {3, "6.1", 1}, {4, "6.1", 3}, {5, "6.1", 1},
                 {6, "6.1", 6}, {7, "6.1", 7}, {7, "3.9", 1}, {7, "6.1.0-18-amd64", 7}, {7, "", 1}, {8, "6.1", 1}, {-1, "6.1", 1}};
    // 4 maps to 3, 6 is kept, and 7 is kept only for an OS version of 6.1 or later.
    // "6.1.0-18-amd64" counts as 6.1, while "3.9" or an empty version gives 1; every other value,
    // including -1 and 8, gives 1.
    for (const auto& c : cases)
        EXPECT_EQ(TallyApp::mappedReportPolicy(c.given, QString::fromLatin1(c.os)), c.stored) << c.given << " on " << c.os;
}

TEST(TallyApp, StoredReportPolicyWinsUnmapped)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("defaults.ini"));
    TallyApp app(&defaults);
    app.setReportPolicy(6);
    EXPECT_EQ(app.reportPolicy(), 6);
    // A value written straight into the defaults is returned as stored: 4 stays 4 and is not
    // mapped to 3.
    defaults.setObject("report_policy", 4);
    EXPECT_EQ(app.reportPolicy(), 4);
}

TEST(TallyApp, SendIntervalIsClamped)
{
    // Values below 90 or above 86400 fall back to 90, and both bounds are accepted as given.
    EXPECT_EQ(TallyApp::clampedLogSendInterval(30), 90.0);
    EXPECT_EQ(TallyApp::clampedLogSendInterval(90), 90.0);
    EXPECT_EQ(TallyApp::clampedLogSendInterval(86400), 86400.0);
    EXPECT_EQ(TallyApp::clampedLogSendInterval(86401), 90.0);
}

TEST(TallyApp, Defaults)
{
    TallyApp app;
    EXPECT_TRUE(app.appid().isNull());
    EXPECT_EQ(app.channel(), QStringLiteral("App Store"));
    EXPECT_EQ(app.logSendInterval(), 90.0);
    EXPECT_TRUE(app.postCrashReportEnabled());
    EXPECT_FALSE(app.logEnabled());
    EXPECT_FALSE(app.appVersion().isEmpty());
}
