/*
 * Writes and reads the one-line text stamps kept beside a raw recording file: moments as
 * steady-clock nanoseconds, the sound card's rate as frames per second. Each stamp's path is the
 * raw file's path plus a fixed suffix, and an empty raw path yields no paths. Every write goes
 * through replace(), which fills a sibling '.tmp' file and renames it over the stamp, so a reader
 * sees either the old whole line or the new one; removeUnfinished() deletes temporaries a killed
 * process left.
 */
#include "StartStamp.h"

#include <QDebug>
#include <QFile>

#include <cstdio>

namespace {

// The empty return after the switch is reached only for a value outside the three enumerators.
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
    // An empty raw path stays empty rather than becoming a bare suffix such as '.start' in the
    // working folder.
    return rawFile.isEmpty() ? QString() : rawFile + suffixFor(moment);
}

QString StartStamp::clockRatePathFor(const QString& rawFile)
{
    return rawFile.isEmpty() ? QString() : rawFile + QStringLiteral(".rate");
}

// Anything that moves or removes a raw file's set uses this list, so a new kind of stamp must be
// added here to travel with the file.
QStringList StartStamp::pathsFor(const QString& rawFile)
{
    if (rawFile.isEmpty())
        return {};
    return {pathFor(rawFile, Moment::TimeZero), pathFor(rawFile, Moment::StartRequested),
            pathFor(rawFile, Moment::StopRequested), clockRatePathFor(rawFile)};
}

QString StartStamp::temporaryPathFor(const QString& path)
{
    return path + QStringLiteral(".tmp");
}

void StartStamp::removeUnfinished(const QString& rawFile)
{
    for (const QString& stamp : pathsFor(rawFile))
        QFile::remove(temporaryPathFor(stamp));
}

bool StartStamp::replace(const QString& path, const QByteArray& line)
{
    // No fsync: stamps are written while a recorder's thread waits, and a killed process loses
    // nothing that reached the page cache. Unbuffered, so that a full disk fails the write itself
    // rather than a flush at the close; the rename keeps a half-written stamp unseen, and a stamp
    // that could not be written whole replaces nothing.
    const QString temporary = temporaryPathFor(path);
    QFile file(temporary);
    // Truncate discards whatever an earlier cut-off write left in the same temporary file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        qWarning().noquote() << "Cannot write the stamp" << path << ":" << file.errorString();
        return false;
    }
    // A short write counts as failure; its error text is taken before close() so the log describes
    // the write itself.
    const bool written = file.write(line) == line.size();
    const QString error = file.errorString();
    file.close();
    // std::rename replaces an existing stamp in one step, which QFile::rename refuses to do; on
    // any failure the temporary goes and the old stamp stays.
    if (!written || file.error() != QFileDevice::NoError
        || std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        qWarning().noquote() << "Cannot write the stamp" << path << ":" << (written ? file.errorString() : error);
        QFile::remove(temporary);
        return false;
    }
    return true;
}

std::optional<QByteArray> StartStamp::readLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Trimming drops the newline that write() appends, so '123\n' reads as '123'.
    return file.readLine(64).trimmed();
}

bool StartStamp::write(const QString& rawFile, Clock::time_point at, Moment moment)
{
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    return replace(pathFor(rawFile, moment), QByteArray::number(static_cast<qint64>(nanoseconds)) + '\n');
}

std::optional<StartStamp::Clock::time_point> StartStamp::read(const QString& rawFile, Moment moment)
{
    const QString path = pathFor(rawFile, moment);
    const std::optional<QByteArray> line = readLine(path);
    if (!line)
        return std::nullopt;
    bool ok = false;
    const qint64 nanoseconds = line->toLongLong(&ok);
    if (!ok) {
        // Only the first 32 bytes are logged, percent-encoded, so a damaged stamp cannot put
        // control bytes into the log.
        qWarning().noquote() << "The stamp" << path << "cannot be read:" << line->left(32).toPercentEncoding();
        return std::nullopt;
    }
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanoseconds)));
}

bool StartStamp::writeClockRate(const QString& rawFile, double framesPerSecond)
{
    // Three decimals: a measured 47999.6123 frames per second is kept as '47999.612'.
    return replace(clockRatePathFor(rawFile), QByteArray::number(framesPerSecond, 'f', 3) + '\n');
}

std::optional<double> StartStamp::readClockRate(const QString& rawFile)
{
    const QString path = clockRatePathFor(rawFile);
    const std::optional<QByteArray> line = readLine(path);
    if (!line)
        return std::nullopt;
    bool ok = false;
    const double framesPerSecond = line->toDouble(&ok);
    // Written as !(x > 0) so that NaN, zero and negative rates are refused along with unparsable
    // text.
    if (!ok || !(framesPerSecond > 0)) {
        qWarning().noquote() << "The stamp" << path << "cannot be read:" << line->left(32).toPercentEncoding();
        return std::nullopt;
    }
    return framesPerSecond;
}
