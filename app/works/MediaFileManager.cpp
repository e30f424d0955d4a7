/*
 * Keeps the works folders on disk and makes their thumbnails and duration texts. The constructor
 * creates the shared folders; createUserDirectoryWithBid sets the per-user folders under a mutex,
 * and the delete and rename checks read them to stay inside the user's picture folder. Listings go
 * through one sort helper with a key per kind, modification time for works and name time for
 * pictures. Video thumbnails are grabbed on the global queue and delivered on the main queue,
 * dropped when the caller's context object is gone.
 */
#include "MediaFileManager.h"

#include "AppGlobalVar.h"
#include "AppPaths.h"
#include "FrameGrabber.h"
#include "GlobalQueue.h"
#include "KTCategory.h"
#include "MainQueue.h"
#include "MediaProbe.h"
#include "PictureUploadStatus.h"
#include "Store.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>
#include <QPointer>
#include <QtDebug>
#include <QtMath>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

const QString videoFolderName = QStringLiteral("我的视频");
const QString pictureFolderName = QStringLiteral("我的图片");
const QString thumbnailFolderName = QStringLiteral("thumbnail");
const QString uploadFolderName = QStringLiteral("tempForUpload");
const QString xmlSuffix = QStringLiteral(".xml");
// Side of the square folder thumbnail, and the shorter side the decoder is asked to shrink
// pictures to.
constexpr qreal folderThumbnailSide = 220;

// When set, sharedMediaFileManager returns this instance instead of the static one; the atomic
// lets any thread swap or read it, but it does not keep the instance alive.
std::atomic<MediaFileManager*> replacement{nullptr};

QString joined(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

QString ensured(const QString& folder)
{
    // A failure is only logged; the path is returned anyway, so later file operations inside it
    // fail on their own.
    if (!QDir().mkpath(folder))
        qWarning().noquote() << "error:" << "cannot create" << folder;
    return folder;
}

// Regular files of a folder (links to files included, hidden names aside).
QFileInfoList regularFiles(const QString& folder)
{
    // Entries come unsorted; listings that need an order sort them with newestFirst.
    return QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
}

// Milliseconds of the time a picture's name ("yyyyMMdd_HHmmss_SSS" and an extension) gives,
// empty when the name does not follow that pattern.
std::optional<qint64> nameTime(const QFileInfo& file)
{
    const QString base = file.completeBaseName();
    // The base must be exactly 19 characters with underscores at positions 8 and 15;
    // completeBaseName keeps everything before the last dot, so "a.b.jpg" gives "a.b".
    if (base.size() != 19 || base.at(8) != QLatin1Char('_') || base.at(15) != QLatin1Char('_'))
        return std::nullopt;
    const QDate date = QDate::fromString(base.left(8), QStringLiteral("yyyyMMdd"));
    const QTime time = QTime::fromString(base.mid(9), QStringLiteral("HHmmss_zzz"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Reading the time as UTC only gives all names one reference for comparing; no zone conversion
    // takes place.
    return QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
}

// Sorts files newest first by key, names descending among equal keys; files without a key last.
template <typename Key>
QStringList newestFirst(const QFileInfoList& files, Key key)
{
    struct Entry {
        std::optional<qint64> time;
        QString name;
        QString path;
    };
    // Each key is computed once per file before sorting, not on every comparison.
    std::vector<Entry> entries;
    entries.reserve(files.size());
    for (const QFileInfo& file : files)
        entries.push_back({key(file), file.fileName(), file.absoluteFilePath()});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Keyed entries come before unkeyed ones, a larger time comes first, and ties, two unkeyed
        // entries included, fall back to descending names, which keeps the ordering strict as
        // std::sort needs.
        if (a.time.has_value() != b.time.has_value())
            return a.time.has_value();
        if (a.time != b.time)
            return *a.time > *b.time;
        return a.name > b.name;
    });
    QStringList paths;
    paths.reserve(int(entries.size()));
    for (const Entry& entry : entries)
        paths.append(entry.path);
    return paths;
}

QString durationText(std::chrono::microseconds duration)
{
    // 3725.9 seconds truncates to t = 3725, giving h = 1, m = 2, s = 5 and "1:02:05"; 65 seconds
    // gives "01:05"; negative durations clamp to zero.
    const qint64 t = std::max<qint64>(0, duration.count() / 1'000'000);
    const int h = int(t / 3600);
    const int m = int((t - 3600 * qint64(h)) / 60);
    const int s = int(t % 60);
    if (h == 0)
        return QString::asprintf("%02i:%02i", m, s);
    return QString::asprintf("%i:%02i:%02i", h, m, s);
}

QImage videoThumbnail(const QString& path, std::optional<double> seconds)
{
    FrameGrabber grabber(path);
    if (!grabber.isOpen()) {
        qWarning().noquote() << "error:" << grabber.errorString();
        return {};
    }
    // Without a second the frame is taken at half the probed duration; a given second is truncated
    // toward zero, so 2.9 becomes 2.
    const std::chrono::microseconds time = seconds
        ? std::chrono::seconds(static_cast<qint64>(std::trunc(*seconds)))
        : grabber.info().duration / 2;
    QImage image = grabber.frameAt(time);
    if (image.isNull())
        qWarning().noquote() << "error:" << grabber.errorString() << path;
    return image;
}

// Reads a picture, letting the decoder shrink it on the way when it is much larger than needed.
QImage readPicture(const QString& path, qreal shorterSide)
{
    QImageReader reader(path);
    // Auto-transform applies the orientation stored in the file, so pictures come out upright.
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    const int shorter = std::min(stored.width(), stored.height());
    // Only a picture whose shorter side exceeds the wanted side is shrunk, both sides rounded up
    // so the shorter one does not drop below it; 4000x3000 for 220 comes out roughly 294 by 220.
    if (stored.isValid() && shorter > shorterSide) {
        const qreal f = shorterSide / shorter;
        reader.setScaledSize(QSize(qCeil(stored.width() * f), qCeil(stored.height() * f)));
    }
    QImage image = reader.read();
    if (image.isNull())
        qWarning().noquote() << "error:" << reader.errorString() << path;
    return image;
}

} // namespace

MediaFileManager::MediaFileManager(const QString& documentsDirectory)
{
    const QString documents = documentsDirectory.isEmpty() ? AppPaths::documents() : documentsDirectory;
    videoTempDirectory_ = ensured(joined(documents, QStringLiteral("VideoTemp")));
    videoSaveDirectory_ = ensured(joined(documents, videoFolderName));
    pictureSaveDirectory_ = ensured(joined(documents, pictureFolderName));
    // These two subfolders are only created; no member keeps their paths.
    ensured(joined(pictureSaveDirectory_, thumbnailFolderName));
    ensured(joined(pictureSaveDirectory_, uploadFolderName));
    usersDirectory_ = ensured(joined(documents, QStringLiteral("Users")));
}

MediaFileManager& MediaFileManager::sharedMediaFileManager()
{
    // A set replacement wins; the static instance is created only on the first call that finds
    // none.
    if (MediaFileManager* manager = replacement.load())
        return *manager;
    static MediaFileManager shared;
    return shared;
}

void MediaFileManager::setSharedMediaFileManager(MediaFileManager* manager)
{
    replacement.store(manager);
}

QString MediaFileManager::userVideoDirectory() const
{
    QMutexLocker lock(&userMutex_);
    return userVideoDirectory_;
}

QString MediaFileManager::userTempForUploadDirectory() const
{
    QMutexLocker lock(&userMutex_);
    return userTempForUploadDirectory_;
}

QString MediaFileManager::userPictureDirectory() const
{
    QMutexLocker lock(&userMutex_);
    return userPictureDirectory_;
}

bool MediaFileManager::createUserDirectoryWithBid(const QString& bid)
{
    if (!AppGlobalVar::isValidBid(bid)) {
        qWarning().noquote() << "error:" << "refusing user folder for bid" << bid;
        return false;
    }
    // The folders are created before the lock is taken, so file system work does not hold up
    // readers of the user folders; the upload folder sits inside the user's video folder.
    const QString user = ensured(joined(usersDirectory_, bid));
    const QString videos = ensured(joined(user, videoFolderName));
    const QString upload = ensured(joined(videos, uploadFolderName));
    const QString pictures = ensured(joined(user, pictureFolderName));

    // All three paths change under one lock, so each single read sees a path from one complete
    // update.
    QMutexLocker lock(&userMutex_);
    userVideoDirectory_ = videos;
    userTempForUploadDirectory_ = upload;
    userPictureDirectory_ = pictures;
    return true;
}

bool MediaFileManager::deleteMediaFileAtPath(const QString& path)
{
    // The work goes first: when it cannot be removed, its information file stays with it.
    QFile work(path);
    if (path.isEmpty() || !work.remove()) {
        qWarning().noquote() << "error:" << "cannot remove" << path << work.errorString();
        return false;
    }
    // The result of removing the information file is ignored: a work without one still counts as
    // deleted.
    QFile::remove(path + xmlSuffix);
    return true;
}

bool MediaFileManager::deleteMediaFolderAtPath(const QString& path)
{
    // Cleaning drops trailing slashes and "." or ".." parts before the checks.
    const QString folder = QDir::cleanPath(path);
    if (!isUserPictureFolder(folder)) {
        qWarning().noquote() << "error:" << "not a picture folder of the user:" << path;
        return false;
    }
    return QDir(folder).removeRecursively();
}

bool MediaFileManager::renameMediaFolderWithOldPath(const QString& oldPath, const QString& newFolderName)
{
    if (!isValidFolderName(newFolderName)) {
        qWarning().noquote() << "error:" << "not a folder name:" << newFolderName;
        return false;
    }
    // This absolute form is the prefix the marks' picture paths are rewritten from.
    const QString from = QFileInfo(QDir::cleanPath(oldPath)).absoluteFilePath();
    if (!isUserPictureFolder(from)) {
        qWarning().noquote() << "error:" << "not a picture folder of the user:" << oldPath;
        return false;
    }
    // The new name stays in the same parent, so the move is a rename within one directory.
    const QString to = joined(QFileInfo(from).absolutePath(), newFolderName);
    const QFileInfo target(to);
    // isSymLink also catches a dangling link, which exists() reports as missing.
    if (target.exists() || target.isSymLink()) {
        qWarning().noquote() << "error:" << to << "exists";
        return false;
    }
    return moveFolderWithMarks(from, to, Store::defaultStore());
}

bool MediaFileManager::moveFolderWithMarks(const QString& from, const QString& to, Store& store)
{
    bool moved = false;
    // Marks are rewritten first and the rename comes last, so a failed save returns before the
    // folder moves, and a failed rename makes the closure return false.
    const bool committed = store.transaction([&] {
        for (PictureUploadStatus mark : PictureUploadStatus::findAllInFolder(from, store)) {
            // Each mark keeps the part of its path after the old folder: moving "/u/A" to "/u/B"
            // turns "/u/A/x.jpg" into "/u/B/x.jpg".
            mark.setPicturePath(to + mark.picturePath().mid(from.size()));
            if (!mark.save(store))
                return false;
        }
        moved = QDir().rename(from, to);
        if (!moved)
            qWarning().noquote() << "error:" << "cannot rename" << from << "to" << to;
        return moved;
    });
    if (!committed && moved) {
        // The marks could not follow; put the folder back so that they still match it.
        if (!QDir().rename(to, from))
            qWarning().noquote() << "error:" << "cannot move" << to << "back to" << from;
        return false;
    }
    return committed;
}

bool MediaFileManager::isUserPictureFolder(const QString& path) const
{
    // Without a signed-in user every path is refused.
    const QString root = userPictureDirectory();
    if (root.isEmpty() || path.isEmpty())
        return false;
    const QFileInfo folder(path);
    // Links are refused before anything is resolved, so a link inside the picture folder cannot
    // make another folder deletable or renamable.
    if (folder.isSymLink() || !folder.isDir())
        return false;
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonical = folder.canonicalFilePath();
    // Only a direct child of the picture folder passes, never the folder itself or deeper
    // subfolders; a root that cannot be resolved has an empty canonical path and refuses all.
    return !canonicalRoot.isEmpty() && canonical != canonicalRoot
        && QFileInfo(canonical).absolutePath() == canonicalRoot;
}

bool MediaFileManager::isValidFolderName(const QString& name)
{
    // Control characters (NUL, newline, tab, CR, escape, DEL...) make names that cannot be shown
    // or typed again, so they are refused with the names that would leave the folder.
    const bool hasControl = std::any_of(name.cbegin(), name.cend(), [](QChar c) {
        return c.category() == QChar::Other_Control;
    });
    // A leading dot covers ".", ".." and hidden names alike.
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/')) && !hasControl;
}

QStringList MediaFileManager::videoFiles() const
{
    return mediaFilesInDirectory(videoSaveDirectory_);
}

bool MediaFileManager::isSavedVideo(const QString& name) const
{
    // The same name rules keep a name such as "../x.mp4" from pointing outside the saved-video
    // folder.
    return isValidFolderName(name) && name.endsWith(QLatin1String(".mp4"))
        && QFileInfo(QDir(videoSaveDirectory_).filePath(name)).isFile();
}

QStringList MediaFileManager::mediaFilesInDirectory(const QString& folder) const
{
    QFileInfoList works = regularFiles(folder);
    // Information files are dropped before sorting, so each work lists once and not beside its
    // ".xml".
    works.removeIf([](const QFileInfo& file) { return file.fileName().endsWith(xmlSuffix); });
    return newestFirst(works, [](const QFileInfo& file) -> std::optional<qint64> {
        // Every work has a key, so works are ordered by modification time and, on equal times, by
        // name.
        return file.lastModified().toMSecsSinceEpoch();
    });
}

QStringList MediaFileManager::pictureFilesInDirectory(const QString& folder) const
{
    // With nameTime as the key, pictures sort by the time in their names, not by their times on
    // disk.
    return newestFirst(regularFiles(folder), nameTime);
}

int MediaFileManager::pictureCountInDirectory(const QString& folder) const
{
    return int(regularFiles(folder).size());
}

QImage MediaFileManager::thumbnailFromPictureDirectoryPath(const QString& folder) const
{
    const QStringList pictures = pictureFilesInDirectory(folder);
    if (pictures.isEmpty())
        return {};
    // Only the newest picture is decoded, shrunk toward a 220-pixel shorter side, then cut to a
    // centred square.
    const QImage picture = readPicture(pictures.first(), folderThumbnailSide);
    return KTCategory::imageScaleAndCropToMaxSize(picture, QSizeF(folderThumbnailSide, folderThumbnailSide));
}

void MediaFileManager::thumbnailFromVideoAtPath(const QString& path, ImageHandler completion, QObject* context) const
{
    requestThumbnail(path, std::nullopt, std::move(completion), context);
}

void MediaFileManager::thumbnailFromVideoAtURL(const QUrl& url, ImageHandler completion, QObject* context) const
{
    // Only files are read; any other address gives no image (an empty, not a null, path).
    const QString path = url.isLocalFile() ? url.toLocalFile() : QStringLiteral("");
    requestThumbnail(path, std::nullopt, std::move(completion), context);
}

void MediaFileManager::thumbnailFromVideoAtPath(const QString& path, double seconds, ImageHandler completion,
                                                QObject* context) const
{
    requestThumbnail(path, seconds, std::move(completion), context);
}

void MediaFileManager::requestThumbnail(const QString& path, std::optional<double> seconds,
                                        ImageHandler completion, QObject* context) const
{
    // A null path or an empty completion returns at once with no callback; an empty but non-null
    // path still goes to the worker and still calls completion.
    if (path.isNull() || !completion)
        return;
    // The guard is made here, on the caller's thread, and read only on the main thread.
    const bool guarded = context != nullptr;
    const QPointer<QObject> guard(context);
    // The completion moves into the worker task and is copied into the main-queue task; the frame
    // is grabbed off the main thread.
    globalQueue().async([path, seconds, completion = std::move(completion), guarded, guard] {
        const QImage image = videoThumbnail(path, seconds);
        mainQueue().async([image, completion, guarded, guard] {
            // Without a context the completion always runs; with one, the QPointer is null once
            // the context is destroyed, and the image is dropped.
            if (!guarded || guard)
                completion(image);
        });
    });
}

QString MediaFileManager::durationFromVideoAtPath(const QString& path) const
{
    const std::optional<MediaInfo> info = MediaProbe::probe(path);
    if (!info) {
        qWarning().noquote() << "error:" << "cannot read" << path;
        // An unreadable video gives "00:00", the same text as one of zero length.
        return durationText(std::chrono::microseconds(0));
    }
    return durationText(info->duration);
}

QString MediaFileManager::durationFromVideoAtURL(const QUrl& url) const
{
    // Addresses that are not files are passed on as a null path.
    return durationFromVideoAtPath(url.isLocalFile() ? url.toLocalFile() : QString());
}
