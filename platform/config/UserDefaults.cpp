/*
 * A key-value store over an INI QSettings file. Each value is saved as the text of a one-element
 * JSON array, and registered defaults answer for keys missing from the file. standard() gives one
 * process-wide instance in the config folder unless setStandard() replaced it. The typed getters
 * all read through objectForKey() and give an empty or zero value on a type mismatch.
 */
#include "UserDefaults.h"

#include "AppPaths.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::mutex& replacedMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Holds the instance given to setStandard(); when it is empty, the built-in instance is used.
std::shared_ptr<UserDefaults>& replaced()
{
    static std::shared_ptr<UserDefaults> defaults;
    return defaults;
}

// Bytes are marked so that they do not come back as text.
QJsonValue encodeValue(const QVariant& value)
{
    // Bytes are written as {"$data": base64}, which decodeValue() recognises and turns back into
    // bytes.
    if (value.typeId() == QMetaType::QByteArray)
        return QJsonObject{{"$data", QString::fromLatin1(value.toByteArray().toBase64())}};
    return QJsonValue::fromVariant(value);
}

QVariant decodeValue(const QJsonValue& value)
{
    // Only an object whose single key is $data decodes as bytes; any other object comes back as a
    // map.
    if (value.isObject() && value.toObject().size() == 1 && value.toObject().contains("$data"))
        return QByteArray::fromBase64(value.toObject().value("$data").toString().toLatin1());
    return value.toVariant();
}

// Percent-encodes the UTF-8 key, so "a/b" is stored as "a%2Fb".
QString keyPath(const QString& key)
{
    // QSettings treats '/' as a group separator; keys are kept flat.
    return QString::fromLatin1(key.toUtf8().toPercentEncoding());
}

} // namespace

UserDefaults::UserDefaults(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    std::lock_guard lock(mutex_);
    // insert() overwrites, so the latest registration of a key wins.
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        registered_.insert(it.key(), it.value());
}

UserDefaults& UserDefaults::standard()
{
    // The reference stays valid only while the built-in static or the replaced() holder keeps the
    // object alive.
    return *standardShared();
}

std::shared_ptr<UserDefaults> UserDefaults::standardShared()
{
    {
        std::lock_guard lock(replacedMutex());
        if (replaced())
            return replaced();
    }
    static UserDefaults defaults(QDir(AppPaths::config()).filePath("UserDefaults.ini"));
    // The built-in defaults live to the end of the process: the pointer owns nothing.
    return std::shared_ptr<UserDefaults>(std::shared_ptr<UserDefaults>(), &defaults);
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults)
{
    std::lock_guard lock(replacedMutex());
    replaced() = std::move(defaults);
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    std::lock_guard lock(mutex_);
    const QVariant raw = settings_->value(keyPath(key));
    // When the key is absent from the file, the registered default is returned, or an invalid
    // QVariant if none was registered.
    if (!raw.isValid())
        return registered_.value(key);
    const QJsonDocument doc = QJsonDocument::fromJson(raw.toString().toUtf8());
    // Stored text that is not a one-element array reads as invalid, with no fallback to the
    // registered default.
    if (!doc.isArray() || doc.array().size() != 1)
        return {};
    return decodeValue(doc.array().at(0));
}

QString UserDefaults::stringForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    // Numbers and bools convert to text; maps and lists give an empty string.
    if (v.canConvert<QString>() && v.typeId() != QMetaType::QVariantMap && v.typeId() != QMetaType::QVariantList)
        return v.toString();
    return {};
}

bool UserDefaults::boolForKey(const QString& key) const
{
    // Missing or unconvertible values give false here, and 0 in the two getters below.
    return objectForKey(key).toBool();
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    return objectForKey(key).toLongLong();
}

double UserDefaults::doubleForKey(const QString& key) const
{
    return objectForKey(key).toDouble();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    // There is no conversion: only a stored map comes back, and anything else gives an empty map.
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap{};
}

QVariantList UserDefaults::arrayForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QVariantList ? v.toList() : QVariantList{};
}

QByteArray UserDefaults::dataForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray{};
}

// Checks the file only, so a key known only through a registered default gives false.
bool UserDefaults::contains(const QString& key) const
{
    std::lock_guard lock(mutex_);
    return settings_->contains(keyPath(key));
}

void UserDefaults::setObject(const QString& key, const QVariant& value)
{
    // An invalid value removes the key, so later reads fall back to the registered default.
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    // The value is wrapped in an array because a QJsonDocument cannot hold a bare scalar. Encoding
    // happens before the lock is taken.
    const QByteArray json = QJsonDocument(QJsonArray{encodeValue(value)}).toJson(QJsonDocument::Compact);
    std::lock_guard lock(mutex_);
    settings_->setValue(keyPath(key), QString::fromUtf8(json));
}

void UserDefaults::removeObjectForKey(const QString& key)
{
    std::lock_guard lock(mutex_);
    settings_->remove(keyPath(key));
}

bool UserDefaults::synchronize()
{
    std::lock_guard lock(mutex_);
    // sync() writes pending changes and rereads the file; true means it ended with no error.
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

QString UserDefaults::filePath() const
{
    return settings_->fileName();
}
