/*
 * Creates each installation identifier on first request and keeps it in identifiers.ini in the
 * config folder, returning the stored value on every later call.
 */
#include "DeviceIdentifiers.h"

#include "AppPaths.h"

#include <QDir>
#include <QMutex>
#include <QRandomGenerator>
#include <QSettings>
#include <QUuid>

#include <functional>

namespace {

// The static mutex serialises read, create and store, so two threads asking at once do not both
// create a value. An empty stored value counts as absent and is replaced.
QString storedOrCreated(const QString& key, const std::function<QString()>& create)
{
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    QSettings settings(QDir(AppPaths::config()).filePath("identifiers.ini"), QSettings::IniFormat);
    QString value = settings.value(key).toString();
    if (value.isEmpty()) {
        value = create();
        settings.setValue(key, value);
        settings.sync();
    }
    return value;
}

} // namespace

QString DeviceIdentifiers::openUDID()
{
    return storedOrCreated(QStringLiteral("openUDID"), [] {
        // 20 random bytes become 40 hexadecimal digits.
        QByteArray bytes(20, Qt::Uninitialized);
        QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
        return QString::fromLatin1(bytes.toHex());
    });
}

QString DeviceIdentifiers::vendorIdentifier()
{
    return storedOrCreated(QStringLiteral("vendorIdentifier"), [] {
        return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    });
}
