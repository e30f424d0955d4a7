#include "SavedWorkCheck.h"

#include "MediaProbe.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// Two AAC packets of 1024 samples at 44100 Hz.
constexpr double soundAllowance = 2 * 1024 / 44100.0;

double seconds(std::chrono::microseconds duration)
{
    return duration.count() / 1e6;
}

bool agrees(const char* what, double saved, double raw, double allowance)
{
    if (std::abs(saved - raw) <= allowance)
        return true;
    qWarning().noquote() << QStringLiteral("The saved work holds %1 s of %2 where %3 s were expected")
                                .arg(saved, 0, 'f', 3)
                                .arg(QString::fromLatin1(what))
                                .arg(raw, 0, 'f', 3);
    return false;
}

} // namespace

bool SavedWorkCheck::holdsRecording(const MediaRemuxer::Request& request, const MediaRemuxer::Result& result)
{
    const QString name = QFileInfo(request.outputPath).fileName();
    const std::optional<MediaInfo> saved = MediaProbe::probe(request.outputPath);
    const std::optional<MediaInfo> video = MediaProbe::probe(request.videoPath);
    if (!saved || !video || !saved->hasVideo || !video->hasVideo) {
        qWarning().noquote() << "The saved work" << name << "holds no pictures";
        return false;
    }
    const std::optional<MediaInfo> audio = request.audioPath.isEmpty() || !QFileInfo::exists(request.audioPath)
        ? std::nullopt
        : MediaProbe::probe(request.audioPath);
    // A picture's length, and what the merge's time base rounds the pictures' timing by.
    const double frame = (video->frameRate > 0 ? 1.0 / video->frameRate : 0.1) + result.videoTimingError;
    const double picturesReal = seconds(video->videoDuration) * request.videoClockRate;
    if (!audio || !audio->hasAudio || audio->audioDuration.count() <= 0)
        return agrees("pictures", seconds(saved->videoDuration), picturesReal, frame);
    if (!saved->hasAudio) {
        qWarning().noquote() << "The saved work" << name << "holds no sound";
        return false;
    }
    // On the sound's time line, which the work runs on: the sound before the first picture is no
    // part of the work. Without the card's measured rate the pictures may have been fitted to the
    // sound by their lengths, within what a card's clock may differ from the system's.
    const double soundPerReal = request.audioClockRate ? 1.0 / *request.audioClockRate : 1.0;
    double picturesEnd = picturesReal * soundPerReal;
    const double soundStart = std::max(result.audioOffset * soundPerReal, 0.0);
    double soundEnd = result.audioOffset * soundPerReal + seconds(audio->audioDuration);
    if (request.cutAtCommonEnd && std::abs(soundEnd - picturesEnd) <= MediaRemuxer::commonEndTail)
        picturesEnd = soundEnd = std::min(picturesEnd, soundEnd);
    const double fit = request.audioClockRate ? 0.0 : picturesEnd * MediaRemuxer::largestClockError;
    return agrees("pictures", seconds(saved->videoDuration), picturesEnd, frame + fit)
        && agrees("sound", seconds(saved->audioDuration), soundEnd - soundStart, soundAllowance);
}
