/*
 * Reads the hardware model name from the DMI product name or the device-tree model, with an
 * optional root folder put in front of both paths.
 */
#include "DeviceInfo.h"

#include <QFile>

namespace {

QString readTrimmed(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 256 bytes are read.
    QByteArray bytes = file.read(256);
    // Device-tree strings end in NUL.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes).trimmed();
}

} // namespace

QString DeviceInfo::modelIdentifier()
{
    return modelIdentifier(QString());
}

QString DeviceInfo::modelIdentifier(const QString& sysRoot)
{
    // An empty or unreadable file falls through to the next path, then to "Linux".
    for (const char* path : {"/sys/class/dmi/id/product_name", "/proc/device-tree/model"}) {
        const QString model = readTrimmed(sysRoot + QLatin1String(path));
        if (!model.isEmpty())
            return model;
    }
    return QStringLiteral("Linux");
}
