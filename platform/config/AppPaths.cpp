/*
 * Resolves the application's folders, creating each one before its path is returned. A non-empty
 * home environment variable puts them all under that one folder; otherwise Qt's standard writable
 * locations are used.
 */
#include "AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace {

QString home()
{
    return qEnvironmentVariable("VANTELOR_HOME");
}

QString ensured(const QString& path)
{
    // The result of mkpath is ignored, so the path comes back even when the folder could not be
    // made.
    QDir().mkpath(path);
    return path;
}

QString underHomeOr(const QString& sub, QStandardPaths::StandardLocation location)
{
    const QString h = home();
    if (!h.isEmpty())
        return ensured(QDir(h).filePath(sub));
    return ensured(QStandardPaths::writableLocation(location));
}

} // namespace

QString AppPaths::root()
{
    const QString h = home();
    return ensured(h.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : h);
}

QString AppPaths::documents()
{
    return ensured(QDir(root()).filePath("Documents"));
}

QString AppPaths::caches()
{
    return underHomeOr("Caches", QStandardPaths::CacheLocation);
}

QString AppPaths::config()
{
    return underHomeOr("Config", QStandardPaths::AppConfigLocation);
}

QString AppPaths::storeFile()
{
    // Only the root folder is created here, not the store file itself.
    return QDir(root()).filePath("Vantelor.sqlite");
}
