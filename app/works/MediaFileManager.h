#pragma once

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class Store;

// The user's works on disk: the folder layout under Documents, listing, deleting and renaming
// works and picture folders, video and picture thumbnails and duration texts.
// Folder and listing operations run on the caller's thread and may be called from any thread;
// video thumbnails are made on the worker pool and handed back on the main queue.
class MediaFileManager {
public:
    using ImageHandler = std::function<void(const QImage&)>;

    // Builds the folder layout under documentsDirectory (AppPaths::documents() when empty).
    explicit MediaFileManager(const QString& documentsDirectory = QString());

    MediaFileManager(const MediaFileManager&) = delete;
    MediaFileManager& operator=(const MediaFileManager&) = delete;

    // The one shared instance, created (with its folders) on first use.
    static MediaFileManager& sharedMediaFileManager();
    // Puts another instance in the shared one's place (nullptr goes back to the shared one).
    static void setSharedMediaFileManager(MediaFileManager* manager);

    QString videoTempDirectory() const { return videoTempDirectory_; }
    QString videoSaveDirectory() const { return videoSaveDirectory_; }
    QString pictureSaveDirectory() const { return pictureSaveDirectory_; }
    QString usersDirectory() const { return usersDirectory_; }
    // The signed-in user's folders; null until createUserDirectoryWithBid() has run.
    QString userVideoDirectory() const;
    QString userTempForUploadDirectory() const;
    QString userPictureDirectory() const;

    // Creates Users/<bid> with its video, upload and picture folders and makes them the user
    // folders. A bid that is not all digits is refused (false) and changes nothing.
    bool createUserDirectoryWithBid(const QString& bid);

    // Removes a work, then its ".xml" file; true when the work is gone. When the work cannot be
    // removed, nothing is.
    bool deleteMediaFileAtPath(const QString& path);
    // Removes one of the signed-in user's picture folders with its contents. Anything else (the
    // default folder, paths outside the user's picture folder, links) is refused.
    bool deleteMediaFolderAtPath(const QString& path);
    // Gives one of the user's picture folders a new name. Refused when the name is not a plain
    // folder name (isValidFolderName) or already taken; the folder moves in one rename and the
    // upload marks of its pictures follow it in one store transaction.
    bool renameMediaFolderWithOldPath(const QString& oldPath, const QString& newFolderName);

    // Saved videos, newest first.
    QStringList videoFiles() const;
    // Whether the name is that of a saved video as the recorder names them: a plain file name
    // (isValidFolderName's rules) ending in ".mp4", of a file in the saved-video folder.
    bool isSavedVideo(const QString& name) const;
    // Full paths of the works in a folder (regular files, ".xml" files aside), newest first by
    // modification time. A missing folder lists as empty.
    QStringList mediaFilesInDirectory(const QString& folder) const;
    // Full paths of the pictures in a folder (regular files), newest first by the time in their
    // "yyyyMMdd_HHmmss_SSS" names; names that do not follow it come last.
    QStringList pictureFilesInDirectory(const QString& folder) const;
    // The number of pictures in a folder: its regular files, subfolders aside.
    int pictureCountInDirectory(const QString& folder) const;

    // The folder's newest picture, scaled and cropped to 220x220; null when there is none.
    QImage thumbnailFromPictureDirectoryPath(const QString& folder) const;

    // The video's frame at half its duration, upright, handed to completion on the main queue
    // (a null image when none could be made). A null path does nothing. With a context, the
    // completion is dropped when the context is gone by then.
    void thumbnailFromVideoAtPath(const QString& path, ImageHandler completion, QObject* context = nullptr) const;
    void thumbnailFromVideoAtURL(const QUrl& url, ImageHandler completion, QObject* context = nullptr) const;
    // The same at the given second (whole seconds, fractions cut off).
    void thumbnailFromVideoAtPath(const QString& path, double seconds, ImageHandler completion,
                                  QObject* context = nullptr) const;

    // "mm:ss", or "h:mm:ss" from one hour on, of the whole seconds of the video; "00:00" when it
    // cannot be read.
    QString durationFromVideoAtPath(const QString& path) const;
    QString durationFromVideoAtURL(const QUrl& url) const;

    // A folder name typed by the user that stays inside its parent: not empty, not starting with
    // ".", without "/" or control characters (NUL, newline, tab, CR and the like).
    static bool isValidFolderName(const QString& name);

private:
    void requestThumbnail(const QString& path, std::optional<double> seconds, ImageHandler completion,
                          QObject* context) const;
    bool isUserPictureFolder(const QString& path) const;
    bool moveFolderWithMarks(const QString& from, const QString& to, Store& store);

    QString videoTempDirectory_;
    QString videoSaveDirectory_;
    QString pictureSaveDirectory_;
    QString usersDirectory_;

    mutable QMutex userMutex_;
    QString userVideoDirectory_;
    QString userTempForUploadDirectory_;
    QString userPictureDirectory_;
};
