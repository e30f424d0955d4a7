/*
 * Finds recordings the process did not save, keeps their raw files under the temporary folder and,
 * on a worker thread, merges each into a work in the saved-video folder. recover() first cleans up
 * on the calling thread (cut-off '.mp4.part' files, set-aside folders older than keptAsideDays, a
 * killed recording's leftovers) and lists the kept folders, then starts a thread that runs
 * mergeOne() on each and posts the outcomes back through mainQueue(), guarded by guard_. Files on
 * disk carry each folder's state between starts: a '.saved' mark means never merge again, an
 * 'attempts-N' file counts tries, a 'told-disk-full' file keeps the space warning to one.
 */
#include "UnsavedRecordings.h"

#include "FragmentedMp4.h"
#include "MainQueue.h"
#include "MediaProbe.h"
#include "OrientationXml.h"
#include "RecordAudio.h"
#include "RecordScreen.h"
#include "SoundOffset.h"
#include "StartStamp.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <cmath>

namespace {

// Kept folders are named by start time, year first, so the QDir::Name sort in recover() merges the
// oldest first.
const QString timeFormat = QStringLiteral("yyyyMMdd_HHmmss");
const QString failedName = QStringLiteral("failed");
// Merge attempts so far, counted before each attempt so that a crash inside one counts too: the
// number ends the name of an empty file (older versions wrote it into "attempts").
const QString attemptsPrefix = QStringLiteral("attempts-");
const QString legacyAttemptsName = QStringLiteral("attempts");
// Left once the user was told that the recording waits for room on the disk.
const QString toldFullName = QStringLiteral("told-disk-full");
const QString savedMarkSuffix = QStringLiteral(".saved");

} // namespace

UnsavedRecordings::UnsavedRecordings(RecordingSetup setup)
    : setup_(std::move(setup))
{
}

UnsavedRecordings::~UnsavedRecordings()
{
    // Set before cancelling, so a merge the cancel cuts off is not given up even on its last
    // attempt; the join keeps the worker from outliving this object.
    closing_ = true;
    remuxer_.cancel();
    if (worker_.joinable())
        worker_.join();
}

QString UnsavedRecordings::keptFolder(const QString& videoTempDirectory)
{
    return QDir(videoTempDirectory).filePath(QStringLiteral("unsaved"));
}

QString UnsavedRecordings::failedFolder(const QString& videoTempDirectory)
{
    return QDir(keptFolder(videoTempDirectory)).filePath(failedName);
}

double UnsavedRecordings::trimToWholeFragments(const QString& videoPath, const QString& audioPath)
{
    // A picture file that cannot be cut to an intact part counts as holding no pictures, so
    // callers discard it as too short.
    if (!FragmentedMp4::trimToIntactPart(videoPath))
        return 0.0;
    // Sound without a whole header is left to the merge, which then saves the pictures alone.
    if (!audioPath.isEmpty() && QFileInfo::exists(audioPath))
        FragmentedMp4::trimToIntactPart(audioPath);
    // Measured after the cut, so only whole fragments count.
    const std::optional<MediaInfo> info = MediaProbe::probe(videoPath);
    return info && info->hasVideo ? info->durationSeconds() : 0.0;
}

bool UnsavedRecordings::keep(const QString& videoTempDirectory, const QString& videoPath, const QString& audioPath,
                             const QDateTime& start)
{
    return keepTrimmed(videoTempDirectory, videoPath, audioPath, start, trimToWholeFragments(videoPath, audioPath));
}

bool UnsavedRecordings::keepTrimmed(const QString& videoTempDirectory, const QString& videoPath,
                                    const QString& audioPath, const QDateTime& start, double seconds)
{
    // Below shortestKeptSeconds the whole set goes, stamps and saved mark included.
    if (seconds < shortestKeptSeconds) {
        qInfo().noquote() << "Discarded the unsaved recording of" << start.toString(timeFormat) << "with"
                          << seconds << "s of whole pictures";
        for (const QString& path : rawFileSet(videoPath, audioPath))
            QFile::remove(path);
        return false;
    }
    // mkpath also creates keptFolder() itself when it is missing.
    const QDir kept(QDir(keptFolder(videoTempDirectory)).filePath(start.toString(timeFormat)));
    if (!kept.mkpath(QStringLiteral(".")))
        return false;
    const bool ok = moveRawFiles(videoPath, audioPath, kept);
    if (ok)
        qInfo().noquote() << "Kept the unsaved recording" << kept.dirName() << "for the next start";
    return ok;
}

QString UnsavedRecordings::setAside(const QString& videoTempDirectory, const QString& videoPath,
                                   const QString& audioPath, const QString& name)
{
    const QDir failed(failedFolder(videoTempDirectory));
    QString target = failed.filePath(name);
    // Picks the first free name: name, then name(1), name(2) and so on.
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = failed.filePath(QStringLiteral("%1(%2)").arg(name).arg(n));
    const QDir folder(target);
    if (!folder.mkpath(QStringLiteral(".")) || !moveRawFiles(videoPath, audioPath, folder)) {
        // Opening for writing creates an empty '.saved' file beside the picture file, which keeps
        // mergeOne() and setAsideLeftovers() from making a second work of these files.
        const bool marked = QFile(savedMarkFor(videoPath)).open(QIODevice::WriteOnly);
        qWarning().noquote() << "Cannot set aside the raw files of" << name << "in" << target
                             << (marked ? "; they are marked as saved where they are" : "nor mark them as saved");
        return {};
    }
    qWarning().noquote() << "The saved work of" << name << "does not hold the whole recording; its raw files are in"
                         << target;
    return target;
}

QString UnsavedRecordings::savedMarkFor(const QString& videoPath)
{
    return videoPath + savedMarkSuffix;
}

bool UnsavedRecordings::isMarkedSaved(const QString& videoPath)
{
    return QFileInfo::exists(savedMarkFor(videoPath));
}

QStringList UnsavedRecordings::rawFileSet(const QString& videoPath, const QString& audioPath)
{
    QStringList paths;
    // Each raw file brings its stamps; the saved mark belongs to the picture file, so a set
    // without a picture path has none.
    for (const QString& raw : {videoPath, audioPath}) {
        if (!raw.isEmpty())
            paths << raw << StartStamp::pathsFor(raw);
    }
    if (!videoPath.isEmpty())
        paths << savedMarkFor(videoPath);
    return paths;
}

bool UnsavedRecordings::moveRawFiles(const QString& videoPath, const QString& audioPath, const QDir& folder)
{
    bool ok = true;
    for (const QString& path : rawFileSet(videoPath, audioPath)) {
        if (!QFileInfo::exists(path))
            continue;
        const QString target = folder.filePath(QFileInfo(path).fileName());
        // A file of the same name already in the target is removed first, because QFile::rename
        // does not replace an existing file.
        QFile::remove(target);
        // The rename comes before ok in the test, so every file is still tried after one fails;
        // the result is false if any failed.
        ok = QFile::rename(path, target) && ok;
    }
    return ok;
}

void UnsavedRecordings::recover(Completion completion)
{
    // Only one round at a time: a call while one runs returns at once and its completion never
    // runs.
    if (recovering_.exchange(true))
        return;
    // The cleanup runs before the folders are listed, so leftovers kept here are merged in this
    // same round.
    removeCutOffMerges();
    pruneSetAside();
    QStringList keptAside;
    if (const QString name = setAsideLeftovers(); !name.isEmpty())
        keptAside << name;
    QStringList folders;
    const QDir kept(keptFolder(setup_.videoTempDirectory));
    for (const QString& name : kept.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (name != failedName)
            folders << kept.filePath(name);
    }
    // Assigning to a joinable std::thread would call std::terminate, so a previous round's thread
    // that has posted its results but not yet ended is joined first.
    if (worker_.joinable())
        worker_.join();
    // The lists are copies; the member lists are written only from the main-queue task below.
    worker_ = std::thread([this, folders, keptAside, completion = std::move(completion)]() mutable {
        QStringList saved;
        QStringList givenUp;
        QStringList waiting;
        for (const QString& folder : folders) {
            QString path;
            const QString name = QFileInfo(folder).fileName();
            switch (mergeOne(folder, &path)) {
            case Outcome::Saved: saved << path; break;
            case Outcome::SavedAndSetAside:
                saved << path;
                keptAside << name;
                break;
            case Outcome::SetAside: keptAside << name; break;
            case Outcome::GivenUp: givenUp << name; break;
            case Outcome::WaitingForSpace: waiting << name; break;
            // Not reported: AlreadySaved was logged and marked by setAside(), StillWaitingForSpace
            // was reported in an earlier round, TooShort was deleted, and Failed is retried at the
            // next start.
            case Outcome::AlreadySaved:
            case Outcome::StillWaitingForSpace:
            case Outcome::TooShort:
            case Outcome::Failed: break;
            }
        }
        // recovering_ stays true until the results are stored; guard_ drops this task if the
        // object is destroyed first, and then the completion never runs.
        mainQueue().async(&guard_, [this, saved, givenUp, keptAside, waiting, completion] {
            recovering_ = false;
            givenUp_ = givenUp;
            keptAside_ = keptAside;
            waitingForSpace_ = waiting;
            if (completion)
                completion(saved);
        });
    });
}

void UnsavedRecordings::removeCutOffMerges() const
{
    const QDir saveFolder(setup_.videoSaveDirectory);
    // The names begin with a dot, so QDir::Hidden is needed to list them.
    for (const QString& name : saveFolder.entryList({QStringLiteral(".*.mp4.part")}, QDir::Files | QDir::Hidden)) {
        if (QFile::remove(saveFolder.filePath(name)))
            qInfo().noquote() << "Removed the cut-off merge" << name;
    }
}

void UnsavedRecordings::pruneSetAside() const
{
    // Whatever lies here is a recording's only whole copy: one given up, or the raw files of a work
    // that may lack part of them. Each keeps the days the user was told, whatever room it takes.
    const QDir failed(failedFolder(setup_.videoTempDirectory));
    // Age is judged by the folder's last change: with keptAsideDays 30, a folder last changed 31
    // days ago goes.
    const QDateTime oldest = QDateTime::currentDateTime().addDays(-keptAsideDays);
    for (const QFileInfo& entry : failed.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.lastModified() < oldest && QDir(entry.filePath()).removeRecursively())
            qInfo().noquote() << "Removed the set-aside raw files" << entry.fileName() << "after" << keptAsideDays
                              << "days";
    }
}

QString UnsavedRecordings::setAsideLeftovers() const
{
    const QDir temp(setup_.videoTempDirectory);
    const QString video = temp.filePath(RecordScreen::rawFileName);
    const QString audio = temp.filePath(RecordAudio::rawFileName);
    for (const QString& raw : {video, audio})
        StartStamp::removeUnfinished(raw);
    if (!QFileInfo::exists(video))
        return {};
    // The file was last written when the recording ended; read before the cut rewrites the time.
    const QDateTime end = QFileInfo(video).lastModified();
    if (isMarkedSaved(video)) {
        // Saved already, but the raw files could not be set aside then.
        const std::optional<MediaInfo> info = MediaProbe::probe(video);
        // A saved recording's files are not cut, so the length of the file as it lies places the
        // start.
        const QString name = leftoverStart(video, end, info ? info->durationSeconds() : 0.0).toString(timeFormat);
        return setAside(setup_.videoTempDirectory, video, audio, name).isEmpty() ? QString() : name;
    }
    const double seconds = trimToWholeFragments(video, audio);
    // A recording too short is deleted inside keepTrimmed(); either way no name is reported as set
    // aside.
    keepTrimmed(setup_.videoTempDirectory, video, audio, leftoverStart(video, end, seconds), seconds);
    return {};
}

QDateTime UnsavedRecordings::leftoverStart(const QString& videoPath, const QDateTime& end, double seconds)
{
    const QDateTime byLength = end.addMSecs(-std::llround(seconds * 1000));
    const std::optional<StartStamp::Clock::time_point> stamp = StartStamp::read(videoPath);
    if (!stamp)
        return byLength;
    // The steady clock has no wall-clock epoch, so the stamp is turned into wall time by its age.
    const auto sinceStart = std::chrono::duration_cast<std::chrono::milliseconds>(StartStamp::Clock::now() - *stamp);
    const QDateTime stamped = QDateTime::currentDateTime().addMSecs(-sinceStart.count());
    // The cut tail is a few fragments; a stamp from before a restart of the machine lands anywhere.
    constexpr qint64 longestTail = 30 * 1000;
    // Nor does the stamp lie much after the end less the pictures, whose own stamps run up to 1 %
    // long (RecordScreen::pacedSecondsPerSecond): room to spare.
    constexpr double longerPictures = 0.05;
    const qint64 lead = stamped.msecsTo(byLength);
    // lead is how far the stamp lies before byLength. With 100 s of pictures it may lie up to 5 s
    // after (lead down to -5000 ms) or up to 30 s before; a stamp 2 s after gives -2000 and is
    // used, one 40 s before gives 40000 and byLength wins.
    if (lead < -std::llround(seconds * 1000 * longerPictures) || lead > longestTail)
        return byLength;
    return stamped;
}

QString UnsavedRecordings::freeOutputPath(const QString& name) const
{
    const QDir saveFolder(setup_.videoSaveDirectory);
    // When name.mp4 exists, name(1).mp4 is tried, then name(2).mp4.
    QString path = saveFolder.filePath(name + QStringLiteral(".mp4"));
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = saveFolder.filePath(QStringLiteral("%1(%2).mp4").arg(name).arg(n));
    return path;
}

UnsavedRecordings::Outcome UnsavedRecordings::setAsideSaved(const QDir& kept) const
{
    const QString video = kept.filePath(RecordScreen::rawFileName);
    const QString audio = kept.filePath(RecordAudio::rawFileName);
    if (setAside(setup_.videoTempDirectory, video, audio, kept.dirName()).isEmpty())
        return Outcome::AlreadySaved;
    QDir(kept.path()).removeRecursively();
    return Outcome::SetAside;
}

UnsavedRecordings::Outcome UnsavedRecordings::mergeOne(const QString& folder, QString* savedPath)
{
    const QDir kept(folder);
    const QString video = kept.filePath(RecordScreen::rawFileName);
    const QString audio = kept.filePath(RecordAudio::rawFileName);
    // A '.saved' mark means the work exists: these files are set aside, never merged again.
    if (isMarkedSaved(video))
        return setAsideSaved(kept);
    // Kept before its files were cut to whole fragments, or too short once cut.
    const double seconds = trimToWholeFragments(video, audio);
    if (seconds < shortestKeptSeconds) {
        qInfo().noquote() << "Discarded the kept recording" << kept.dirName() << "with" << seconds
                          << "s of whole pictures";
        QDir(folder).removeRecursively();
        return Outcome::TooShort;
    }
    // Created before the space check so that lacksSpaceFor() measures the save folder's disk
    // rather than the kept folder's.
    QDir(setup_.videoSaveDirectory).mkpath(QStringLiteral("."));
    // The check comes before countAttempt(), so waiting for room never uses up an attempt.
    if (lacksSpaceFor(kept)) {
        qWarning().noquote() << "Cannot save the kept recording" << kept.dirName()
                             << "yet: no room for it on the disk; it waits for space";
        return firstWaitForSpace(kept) ? Outcome::WaitingForSpace : Outcome::StillWaitingForSpace;
    }
    const int attempt = countAttempt(folder);
    const QString output = freeOutputPath(kept.dirName());
    // Both files were cut off where the process stopped: where their ends lie close, the saved
    // work ends where both hold.
    const std::optional<MediaInfo> pictures = MediaProbe::probe(video);
    // The probed frame rate is rounded, e.g. 29.97 to 30; without a probe 0 is passed.
    const double clockRate = RecordScreen::pacedSecondsPerSecond(pictures ? std::lround(pictures->frameRate) : 0);
    const MediaRemuxer::Request request{video, audio, output, 0, SoundOffset::fromStamps(video, audio, clockRate), true,
                                        clockRate, SoundOffset::clockRate(audio)};
    const MediaRemuxer::Result result = remuxer_.run(request);
    if (!result.ok) {
        qWarning().noquote() << "Cannot save the kept recording" << kept.dirName() << "(attempt" << attempt << "of"
                             << maximumAttempts << "):" << result.error;
        // Before the last attempt, or when the destructor cut the merge off, the folder stays for
        // the next start; a third failure with maximumAttempts 3 gives it up.
        if (attempt < maximumAttempts || closing_)
            return Outcome::Failed;
        giveUp(folder);
        return Outcome::GivenUp;
    }
    // The orientation log went with the process: the recording counts as held upright.
    QSaveFile xml(output + QStringLiteral(".xml"));
    // QSaveFile leaves no partial xml when writing fails; a missing xml does not fail the save.
    if (xml.open(QIODevice::WriteOnly)) {
        xml.write(OrientationXml::build(static_cast<int>(result.duration * 1000), QSizeF(result.videoSize), {{0, 80}}));
        xml.commit();
    }
    // Raw files that cannot be set aside stay where they are, marked as saved.
    const bool whole = setup_.holdsRecording(request, result);
    // setAside() runs only when the work is not whole; if it fails, the kept folder stays with its
    // files marked, and the next round sets them aside.
    const bool setAsideNow = !whole && !setAside(setup_.videoTempDirectory, video, audio, kept.dirName()).isEmpty();
    if (whole || setAsideNow)
        QDir(folder).removeRecursively();
    const QString name = QFileInfo(output).fileName();
    // The row is stored on the main thread; guard_ drops the task if this object is gone first.
    mainQueue().async(&guard_, [this, name] {
        if (setup_.registerVideo && !setup_.registerVideo(name))
            qWarning().noquote() << "Cannot store the VideoInfo row of" << name;
    });
    qInfo().noquote() << "Saved the kept recording as" << name;
    *savedPath = output;
    return setAsideNow ? Outcome::SavedAndSetAside : Outcome::Saved;
}

bool UnsavedRecordings::lacksSpaceFor(const QDir& kept) const
{
    // An invalid volume counts as having room, so the merge is tried.
    const QStorageInfo disk(QFileInfo::exists(setup_.videoSaveDirectory) ? setup_.videoSaveDirectory : kept.path());
    if (!disk.isValid())
        return false;
    qint64 needed = 0;
    // The room needed is the sum of both raw files' sizes; a missing file has size 0.
    for (const QString& name : {RecordScreen::rawFileName, RecordAudio::rawFileName})
        needed += QFileInfo(kept.filePath(name)).size();
    return disk.bytesAvailable() < needed;
}

bool UnsavedRecordings::firstWaitForSpace(const QDir& kept)
{
    // The mark is never removed here, so a folder found waiting again at a later start is not
    // reported again.
    if (kept.exists(toldFullName))
        return false;
    // An empty file takes no room; should even that fail, the user is told again next time.
    QFile(kept.filePath(toldFullName)).open(QIODevice::WriteOnly);
    return true;
}

int UnsavedRecordings::countAttempt(const QString& folder)
{
    const QDir kept(folder);
    // The first match is taken, and its number follows the prefix: 'attempts-2' gives 2.
    const QStringList counters = kept.entryList({attemptsPrefix + QLatin1Char('*')}, QDir::Files);
    QString current = counters.value(0);
    int previous = current.mid(attemptsPrefix.size()).toInt();
    // Without a counter file, a plain 'attempts' file holding the count as text is read and then
    // renamed into the new form.
    if (current.isEmpty()) {
        QFile legacy(kept.filePath(legacyAttemptsName));
        if (legacy.open(QIODevice::ReadOnly)) {
            previous = legacy.readAll().trimmed().toInt();
            current = legacyAttemptsName;
        }
    }
    const int attempt = previous + 1;
    const QString next = kept.filePath(attemptsPrefix + QString::number(attempt));
    // The first count creates an empty 'attempts-1'; later ones rename, e.g. 'attempts-2' to
    // 'attempts-3'. A failure is logged, but the attempt number is still returned.
    const bool counted = current.isEmpty() ? QFile(next).open(QIODevice::WriteOnly)
                                           : QFile::rename(kept.filePath(current), next);
    if (!counted)
        qWarning().noquote() << "Cannot count the attempt to save the kept recording" << kept.dirName();
    return attempt;
}

void UnsavedRecordings::giveUp(const QString& folder) const
{
    const QDir failed(failedFolder(setup_.videoTempDirectory));
    failed.mkpath(QStringLiteral("."));
    const QString name = QFileInfo(folder).fileName();
    QString target = failed.filePath(name);
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = failed.filePath(QStringLiteral("%1(%2)").arg(name).arg(n));
    // The whole kept folder moves, counters and marks included, so recover() no longer lists it
    // among the kept folders.
    if (QDir().rename(folder, target))
        qWarning().noquote() << "Gave up saving the kept recording" << name << "after" << maximumAttempts
                             << "attempts; its files are in" << target;
    else
        qWarning().noquote() << "Gave up saving the kept recording" << name << "but cannot move it to" << target;
}
