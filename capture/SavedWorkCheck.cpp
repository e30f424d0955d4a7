#include "SavedWorkCheck.h"

#include "MediaProbe.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

double seconds(std::chrono::microseconds duration)
{
    return duration.count() / 1e6;
}

bool agrees(const char* what, double saved, double raw)
{
    if (raw > 0 && std::abs(saved / raw - 1.0) <= MediaRemuxer::maximumDrift)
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
    double picturesEnd = seconds(video->videoDuration) * request.videoClockRate;
    if (!audio || !audio->hasAudio || audio->audioDuration.count() <= 0)
        return agrees("pictures", seconds(saved->videoDuration), picturesEnd);
    if (!saved->hasAudio) {
        qWarning().noquote() << "The saved work" << name << "holds no sound";
        return false;
    }
    // On the pictures' time line: the sound before the first picture is no part of the work.
    const double soundStart = std::max(result.audioOffset, 0.0);
    double soundEnd = result.audioOffset + seconds(audio->audioDuration);
    if (request.cutAtCommonEnd && std::abs(soundEnd - picturesEnd) <= MediaRemuxer::commonEndTail)
        picturesEnd = soundEnd = std::min(picturesEnd, soundEnd);
    return agrees("pictures", seconds(saved->videoDuration), picturesEnd)
        && agrees("sound", seconds(saved->audioDuration), soundEnd - soundStart);
}
