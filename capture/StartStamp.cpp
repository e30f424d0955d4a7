#include "StartStamp.h"

#include <QDebug>
#include <QFile>

#include <cstdio>

namespace {

QString suffixFor(StartStamp::Moment moment)
{
    switch (moment) {
    case StartStamp::Moment::TimeZero: return QStringLiteral(".start");
    case StartStamp::Moment::StartRequested: return QStringLiteral(".requested");
    case StartStamp::Moment::StopRequested: return QStringLiteral(".stopped");
    }
    return {};
}

} // namespace

QString StartStamp::pathFor(const QString& rawFile, Moment moment)
{
    return rawFile.isEmpty() ? QString() : rawFile + suffixFor(moment);
}

QStringList StartStamp::pathsFor(const QString& rawFile)
{
    if (rawFile.isEmpty())
        return {};
    return {pathFor(rawFile, Moment::TimeZero), pathFor(rawFile, Moment::StartRequested),
            pathFor(rawFile, Moment::StopRequested)};
}

bool StartStamp::write(const QString& rawFile, Clock::time_point at, Moment moment)
{
    // No fsync: stamps are written while a recorder's thread waits, and a killed process loses
    // nothing that reached the page cache; the rename keeps a half-written stamp unseen.
    const QString path = pathFor(rawFile, moment);
    const QString temporary = path + QStringLiteral(".tmp");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning().noquote() << "Cannot write the stamp" << path << ":" << file.errorString();
        return false;
    }
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    const bool written = file.write(QByteArray::number(static_cast<qint64>(nanoseconds)) + '\n') > 0;
    file.close();
    if (!written || std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        qWarning().noquote() << "Cannot write the stamp" << path;
        QFile::remove(temporary);
        return false;
    }
    return true;
}

std::optional<StartStamp::Clock::time_point> StartStamp::read(const QString& rawFile, Moment moment)
{
    QFile file(pathFor(rawFile, moment));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const QByteArray line = file.readLine(64).trimmed();
    const qint64 nanoseconds = line.toLongLong(&ok);
    if (!ok) {
        qWarning().noquote() << "The stamp" << file.fileName() << "cannot be read:" << line.left(32).toPercentEncoding();
        return std::nullopt;
    }
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanoseconds)));
}
