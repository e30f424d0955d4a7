#pragma once

#include <QString>
#include <QStringConverter>
#include <QVariant>

#include <mutex>

namespace stelvix {

// The vendor's general toolbox: hashing, URL and Base64 encoding, JSON, dictionary look-ups,
// query strings, byte-limited texts, random numbers and its own switchable log.
class SVANUtils {
public:
    static SVANUtils& sharedInstance();

    static QString utilsVersion(); // "1.2.4"
    // MD5 of the UTF-8 bytes up to the first NUL, 32 upper-case hexadecimal digits.
    static QString md5Value(const QString& text);
    // UTF-8 percent encoding; only letters, digits and "-._~" stay as they are.
    static QString urlEncode(const QString& text);
    static QString urlDecode(const QString& text);
    static QString base64Encode(const QString& text);
    static QString base64EncodeData(const QByteArray& data);
    // JSON text of a value (a map, list, text, number or boolean); null text on failure.
    static QString JSONFragment(const QVariant& value);
    // The value of a JSON text; an invalid QVariant on failure.
    static QVariant JSONValue(const QString& text);

    static QString getStringFromDictionary(const QVariant& dictionary, const QString& key);
    // The largest qint64 when the key is missing or its value is not an integer.
    static qint64 getIntergerFromDictionary(const QVariant& dictionary, const QString& key);
    static QVariantMap getDictionaryFromDictionary(const QVariant& dictionary, const QString& key);
    static QVariantMap dictionaryWithQueryString(const QString& query);
    static QString queryStringWithDictionary(const QVariantMap& dictionary);
    // The longest prefix whose encoded form fits in bytesLength bytes, cut between whole
    // characters; the text itself when it fits or bytesLength is 0.
    static QString subString(const QString& text, QStringConverter::Encoding encoding, int bytesLength);
    static bool isPureInt(const QString& text);
    static bool isPureFloat(const QString& text);
    // A random integer from min to max inclusive.
    static int getRand(int min, int max);

    void setOpenLog(bool open);
    bool openLog() const;
    void setPrefix(const QString& prefix);
    // When the log is open: "[HH:mm:ss.SSS(thread)] - [prefix ]text \n".
    void outLog(const QString& text) const;

private:
    SVANUtils() = default;

    mutable std::mutex mutex_;
    bool openLog_ = false;
    QString prefix_;
};

} // namespace stelvix
