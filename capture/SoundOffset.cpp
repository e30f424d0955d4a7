/*
 * Works out where the sound file begins on the pictures' time line, using the start stamps kept
 * beside the two raw files, and the sound card's real rate, using the rate measured beside the
 * sound file. fromStamps reads both stamps and probes both files. It then checks the resulting
 * offset against the stamps of the start and stop requests through contradiction. A missing stamp,
 * an unreadable file or an impossible result gives 0, which lines up the two starts. fromStamps
 * also uses clockRate to turn the sound's length into real seconds.
 */
#include "SoundOffset.h"

#include "MediaProbe.h"
#include "MediaRemuxer.h"
#include "StartStamp.h"

#include <QDebug>
#include <QFileInfo>

#include <cmath>

namespace {

using Clock = StartStamp::Clock;

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    // Positive when to is later than from.
    return std::chrono::duration<double>(to - from).count();
}

double seconds(std::chrono::microseconds duration)
{
    return duration.count() / 1e6;
}

// Why the stamps cannot be true, on the pictures' time line (seconds from their time 0); empty
// when they can.
QString contradiction(double soundStart, double soundLength, double picturesLength,
                      std::optional<double> requested, std::optional<double> stopped)
{
    // With no start request, the sound may lead the pictures by at most unrequestedLeadSeconds.
    const double earliest = requested ? *requested - SoundOffset::slackSeconds : -SoundOffset::unrequestedLeadSeconds;
    // A positive value means the pictures' time 0 came after the start request by more than the
    // slack allows.
    if (requested && *requested > SoundOffset::slackSeconds)
        return QStringLiteral("the pictures began %1 s before the recording was asked to start").arg(*requested, 0, 'f', 3);
    if (soundStart < earliest)
        return QStringLiteral("the sound began %1 s before the recording").arg(earliest - soundStart, 0, 'f', 3);
    if (soundStart >= picturesLength)
        return QStringLiteral("the sound began after the pictures ended");
    // The sound may end no later than the stop request plus slack. Without a stop request, it may
    // end no later than the pictures' end plus the tail the merge cuts to a common end.
    const double latest = stopped ? *stopped + SoundOffset::slackSeconds : picturesLength + MediaRemuxer::commonEndTail;
    if (soundStart + soundLength > latest)
        return QStringLiteral("the sound ends %1 s after the recording").arg(soundStart + soundLength - latest, 0, 'f', 3);
    return {};
}

} // namespace

std::optional<double> SoundOffset::clockRate(const QString& audioFile)
{
    const std::optional<double> measured = StartStamp::readClockRate(audioFile);
    if (!measured)
        return std::nullopt;
    const std::optional<MediaInfo> sound = MediaProbe::probe(audioFile);
    if (!sound || sound->sampleRate <= 0)
        return std::nullopt;
    // The capture holds its measure within the largest error a card's clock is taken to have.
    const double fast = *measured / sound->sampleRate;
    // The 1e-6 lets a measure at exactly the limit through despite floating-point rounding.
    if (std::abs(fast - 1.0) > MediaRemuxer::largestClockError + 1e-6) {
        qWarning().noquote() << QStringLiteral("The sound card's rate beside %1, %2 frames per second, cannot be a card's:"
                                               " it is not used")
                                    .arg(QFileInfo(audioFile).fileName())
                                    .arg(*measured, 0, 'f', 3);
        return std::nullopt;
    }
    // The result is real seconds per file second: for 1.001 that is about 0.999.
    return 1.0 / fast;
}

double SoundOffset::fromStamps(const QString& videoFile, const QString& audioFile, double clockRate)
{
    const std::optional<Clock::time_point> video = StartStamp::read(videoFile);
    const std::optional<Clock::time_point> audio = StartStamp::read(audioFile);
    if (!video || !audio) {
        qWarning().noquote() << "No start stamp of the" << (video ? "sound" : "pictures") << "beside"
                             << QFileInfo(video ? audioFile : videoFile).fileName()
                             << ": the sound is laid from the first picture";
        return 0.0;
    }
    const std::optional<MediaInfo> pictures = MediaProbe::probe(videoFile);
    const std::optional<MediaInfo> sound = MediaProbe::probe(audioFile);
    if (!pictures || !sound)
        return 0.0; // nothing to lay out; the merge says what it lacks
    // Turns a stamp into seconds after the pictures' time 0. An absent stamp stays absent.
    const auto onPictures = [&](std::optional<Clock::time_point> at) -> std::optional<double> {
        return at ? std::optional(secondsBetween(*video, *at)) : std::nullopt;
    };
    const double offset = secondsBetween(*video, *audio);
    // The real seconds the sound spans: on its card's clock, or at the shortest a card's clock
    // allows when it is not known.
    const std::optional<double> soundRate = SoundOffset::clockRate(audioFile);
    // When the rate is unknown, dividing by 1 plus largestClockError takes the shortest real span
    // a card allows, so the end check stays lenient.
    const double soundLength =
        seconds(sound->audioDuration) * (soundRate ? *soundRate : 1.0 / (1.0 + MediaRemuxer::largestClockError));
    const QString why = contradiction(offset, soundLength, seconds(pictures->videoDuration) * clockRate,
                                      onPictures(StartStamp::read(videoFile, StartStamp::Moment::StartRequested)),
                                      onPictures(StartStamp::read(videoFile, StartStamp::Moment::StopRequested)));
    if (why.isEmpty())
        return offset;
    qWarning().noquote() << QStringLiteral("The start stamps put the sound %1 ms after the pictures, which cannot be"
                                           " true (%2): lining the starts up instead")
                                .arg(offset * 1000, 0, 'f', 1)
                                .arg(why);
    return 0.0;
}
