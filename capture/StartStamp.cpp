#include "StartStamp.h"

#include <QDebug>
#include <QFile>

#include <cstdio>

QString StartStamp::pathFor(const QString& rawFile)
{
    return rawFile.isEmpty() ? QString() : rawFile + QStringLiteral(".start");
}

bool StartStamp::write(const QString& rawFile, Clock::time_point start)
{
    // No fsync: the stamp is written while the recorder's own thread waits, and a killed process
    // loses nothing that reached the page cache; the rename keeps a half-written stamp unseen.
    const QString path = pathFor(rawFile);
    const QString temporary = path + QStringLiteral(".tmp");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning().noquote() << "Cannot write the start stamp" << path << ":" << file.errorString();
        return false;
    }
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    const bool written = file.write(QByteArray::number(static_cast<qint64>(nanoseconds)) + '\n') > 0;
    file.close();
    if (!written || std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        qWarning().noquote() << "Cannot write the start stamp" << path;
        QFile::remove(temporary);
        return false;
    }
    return true;
}

std::optional<StartStamp::Clock::time_point> StartStamp::read(const QString& rawFile)
{
    QFile file(pathFor(rawFile));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const qint64 nanoseconds = file.readLine(64).trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanoseconds)));
}

double StartStamp::audioOffsetSeconds(const QString& videoFile, const QString& audioFile)
{
    const auto video = read(videoFile);
    const auto audio = read(audioFile);
    if (!video || !audio)
        return 0.0;
    return std::chrono::duration<double>(*audio - *video).count();
}
