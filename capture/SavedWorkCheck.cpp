#include "SavedWorkCheck.h"

#include "MediaProbe.h"
#include "MediaRemuxer.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

double seconds(std::chrono::microseconds duration)
{
    return duration.count() / 1e6;
}

// A kill or a full disk leaves each raw file cut at its last whole fragment, the pictures also
// short of what was still inside the encoder: their ends lay up to 1.2 s apart when the encoder
// held a second of pictures back, and lie within a fragment or two now. Ends further apart mean
// start stamps that put the streams apart wrongly.
constexpr double longestCutTail = 1.5;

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

bool SavedWorkCheck::holdsRecording(const QString& savedWork, const QString& videoPath, const QString& audioPath,
                                    double audioOffset, std::optional<double> commonEndClockRate)
{
    const std::optional<MediaInfo> saved = MediaProbe::probe(savedWork);
    const std::optional<MediaInfo> video = MediaProbe::probe(videoPath);
    if (!saved || !video || !saved->hasVideo || !video->hasVideo) {
        qWarning().noquote() << "The saved work" << QFileInfo(savedWork).fileName() << "holds no pictures";
        return false;
    }
    const std::optional<MediaInfo> audio =
        audioPath.isEmpty() || !QFileInfo::exists(audioPath) ? std::nullopt : MediaProbe::probe(audioPath);
    const bool recordedSound = audio && audio->hasAudio && audio->audioDuration.count() > 0;
    double pictures = seconds(video->videoDuration);
    if (!recordedSound)
        return agrees("pictures", seconds(saved->videoDuration), pictures);
    // Files cut off where the process stopped: the recording ends where both still hold, which
    // lies less than a tail's length before either file's end.
    if (commonEndClockRate) {
        const double picturesEnd = pictures * *commonEndClockRate;
        const double soundEnd = audioOffset + seconds(audio->audioDuration);
        if (std::abs(picturesEnd - soundEnd) > longestCutTail) {
            qWarning().noquote() << QStringLiteral("The pictures end at %1 s and the sound at %2 s: more apart than a"
                                                   " stop leaves them")
                                        .arg(picturesEnd, 0, 'f', 3)
                                        .arg(soundEnd, 0, 'f', 3);
            return false;
        }
        pictures = std::min(picturesEnd, soundEnd);
    }
    if (!saved->hasAudio) {
        qWarning().noquote() << "The saved work" << QFileInfo(savedWork).fileName() << "holds no sound";
        return false;
    }
    return agrees("pictures", seconds(saved->videoDuration), pictures)
        && agrees("sound", seconds(saved->audioDuration), pictures - std::max(audioOffset, 0.0));
}
