#include "UnsavedRecordings.h"

#include "MainQueue.h"
#include "MediaProbe.h"
#include "OrientationXml.h"
#include "RecordAudio.h"
#include "RecordScreen.h"
#include "StartStamp.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>

namespace {

const QString timeFormat = QStringLiteral("yyyyMMdd_HHmmss");
// The record screen keeps recordings of 8 s or more.
constexpr double shortestKeptSeconds = 8.0;

} // namespace

UnsavedRecordings::UnsavedRecordings(RecordingSetup setup)
    : setup_(std::move(setup))
{
}

UnsavedRecordings::~UnsavedRecordings()
{
    remuxer_.cancel();
    if (worker_.joinable())
        worker_.join();
}

QString UnsavedRecordings::keptFolder(const QString& videoTempDirectory)
{
    return QDir(videoTempDirectory).filePath(QStringLiteral("unsaved"));
}

bool UnsavedRecordings::keep(const QString& videoTempDirectory, const QString& videoPath, const QString& audioPath,
                             const QDateTime& start)
{
    const QDir kept(QDir(keptFolder(videoTempDirectory)).filePath(start.toString(timeFormat)));
    if (!kept.mkpath(QStringLiteral(".")))
        return false;
    bool ok = true;
    for (const QString& path : {videoPath, audioPath, StartStamp::pathFor(videoPath), StartStamp::pathFor(audioPath)}) {
        if (path.isEmpty() || !QFileInfo::exists(path))
            continue;
        const QString target = kept.filePath(QFileInfo(path).fileName());
        QFile::remove(target);
        ok = QFile::rename(path, target) && ok;
    }
    if (ok)
        qInfo().noquote() << "Kept the unsaved recording" << kept.dirName() << "for the next start";
    return ok;
}

void UnsavedRecordings::recover(Completion completion)
{
    if (recovering_.exchange(true))
        return;
    removeCutOffMerges();
    setAsideLeftovers();
    QStringList folders;
    const QDir kept(keptFolder(setup_.videoTempDirectory));
    for (const QString& name : kept.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        folders << kept.filePath(name);
    if (worker_.joinable())
        worker_.join();
    worker_ = std::thread([this, folders, completion = std::move(completion)] {
        QStringList saved;
        for (const QString& folder : folders) {
            QString path;
            if (mergeOne(folder, &path))
                saved << path;
        }
        mainQueue().async(&guard_, [this, saved, completion] {
            recovering_ = false;
            if (completion)
                completion(saved);
        });
    });
}

void UnsavedRecordings::removeCutOffMerges() const
{
    const QDir saveFolder(setup_.videoSaveDirectory);
    for (const QString& name : saveFolder.entryList({QStringLiteral(".*.mp4.part")}, QDir::Files | QDir::Hidden)) {
        if (QFile::remove(saveFolder.filePath(name)))
            qInfo().noquote() << "Removed the cut-off merge" << name;
    }
}

void UnsavedRecordings::setAsideLeftovers() const
{
    const QDir temp(setup_.videoTempDirectory);
    const QString video = temp.filePath(RecordScreen::rawFileName);
    const QString audio = temp.filePath(RecordAudio::rawFileName);
    if (!QFileInfo::exists(video))
        return;
    const std::optional<MediaInfo> info = MediaProbe::probe(video);
    const double seconds = info && info->hasVideo ? info->durationSeconds() : 0.0;
    if (seconds < shortestKeptSeconds) {
        for (const QString& path : {video, audio, StartStamp::pathFor(video), StartStamp::pathFor(audio)})
            QFile::remove(path);
        return;
    }
    // The file was last written when the recording ended.
    const QDateTime start = QFileInfo(video).lastModified().addMSecs(-std::llround(seconds * 1000));
    keep(setup_.videoTempDirectory, video, audio, start);
}

QString UnsavedRecordings::freeOutputPath(const QString& name) const
{
    const QDir saveFolder(setup_.videoSaveDirectory);
    QString path = saveFolder.filePath(name + QStringLiteral(".mp4"));
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = saveFolder.filePath(QStringLiteral("%1(%2).mp4").arg(name).arg(n));
    return path;
}

bool UnsavedRecordings::mergeOne(const QString& folder, QString* savedPath)
{
    const QDir kept(folder);
    QDir(setup_.videoSaveDirectory).mkpath(QStringLiteral("."));
    const QString output = freeOutputPath(kept.dirName());
    const QString video = kept.filePath(RecordScreen::rawFileName);
    const QString audio = kept.filePath(RecordAudio::rawFileName);
    const MediaRemuxer::Result result =
        remuxer_.run({video, audio, output, 0, StartStamp::audioOffsetSeconds(video, audio)});
    if (!result.ok) {
        qWarning().noquote() << "Cannot save the kept recording" << kept.dirName() << ":" << result.error;
        return false;
    }
    // The orientation log went with the process: the recording counts as held upright.
    QSaveFile xml(output + QStringLiteral(".xml"));
    if (xml.open(QIODevice::WriteOnly)) {
        xml.write(OrientationXml::build(static_cast<int>(result.duration * 1000), QSizeF(result.videoSize), {{0, 80}}));
        xml.commit();
    }
    QDir(folder).removeRecursively();
    const QString name = QFileInfo(output).fileName();
    mainQueue().async(&guard_, [this, name] {
        if (setup_.registerVideo && !setup_.registerVideo(name))
            qWarning().noquote() << "Cannot store the VideoInfo row of" << name;
    });
    qInfo().noquote() << "Saved the kept recording as" << name;
    *savedPath = output;
    return true;
}
