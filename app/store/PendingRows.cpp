/*
 * Keeps one process-wide set of saved videos whose VideoInfo row the store refused, and writes
 * those rows later. keepVideoInfo() adds a name, rewrites the file and arms the timed retry.
 * retry() is called by the timer, when the application becomes active, and by setFile() for names
 * an earlier run left. It drops names the isSavedVideo check rejects and writes the others.
 * forget() removes a deleted video's name. Each change to the set is written whole to the file
 * given to setFile().
 */
#include "PendingRows.h"

#include "ApplicationLifecycle.h"
#include "NotificationCenter.h"
#include "Store.h"
#include "VideoInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>

namespace {

// The video's row, unless the store has one of that name by now.
bool writeIfMissing(const QString& videoName)
{
    Store& store = Store::defaultStore();
    // The lookup and the insert share one transaction, so a row made meanwhile is found and kept
    // rather than duplicated. A found row counts as written.
    return store.transaction([&] {
        if (VideoInfo::findByVideoName(videoName, store))
            return true;
        VideoInfo info;
        info.setVideoName(videoName);
        return info.save(store);
    });
}

QStringList readNames(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing or unreadable file gives no names. A file cut at maximumFileBytes may end in a
    // partial name, which retry() drops unless isSavedVideo accepts it.
    return QString::fromUtf8(file.read(PendingRows::maximumFileBytes)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

PendingRows& PendingRows::shared()
{
    // Created on first call and kept for the rest of the process.
    static PendingRows rows;
    return rows;
}

PendingRows::PendingRows()
    : timedRetry_(this, retryInterval, [this] { retry(); })
{
    // Becoming active counts as a chance that the store is usable again.
    NotificationCenter::defaultCenter().addObserver(this, ApplicationLifecycle::didBecomeActive,
                                                    [this](const Notification&) { retry(); });
}

PendingRows::~PendingRows()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void PendingRows::setFile(const QString& path, std::function<bool(const QString&)> isSavedVideo)
{
    file_ = path;
    isSavedVideo_ = std::move(isSavedVideo);
    const QStringList earlier = readNames(path);
    if (earlier.isEmpty())
        return;
    qInfo().noquote() << "store: taking up" << earlier.size() << "rows an earlier run could not write";
    // The set holds each name once, so names already kept in this run merge without duplicates.
    videoNames_.insert(earlier.cbegin(), earlier.cend());
    retry();
}

void PendingRows::setNoticeHandler(std::function<void(const QString&)> handler)
{
    noticeHandler_ = std::move(handler);
}

void PendingRows::keepVideoInfo(const QString& videoName)
{
    qInfo().noquote() << "store: keeping the VideoInfo row of" << videoName << "to write later";
    // A name already kept returns here, so the file write and the notice happen once per kept row.
    if (!videoNames_.insert(videoName).second)
        return;
    remember();
    timedRetry_.arm();
    if (noticeHandler_)
        noticeHandler_(keptNotice);
}

void PendingRows::retry()
{
    // Disarming first makes the next timed attempt count from this one. The timer is armed again
    // only while names remain.
    timedRetry_.disarm();
    // Until the check is known, no row is written, but the timer keeps running for the waiting
    // names.
    if (!isSavedVideo_) {
        if (!videoNames_.empty())
            timedRetry_.arm();
        return;
    }
    const std::size_t before = videoNames_.size();
    int dropped = 0;
    for (auto it = videoNames_.begin(); it != videoNames_.end();) {
        if (!isSavedVideo_(*it)) {
            ++dropped;
            it = videoNames_.erase(it);
            continue;
        }
        // A failed write keeps the name for the next attempt.
        if (!writeIfMissing(*it)) {
            ++it;
            continue;
        }
        qInfo().noquote() << "store: wrote the VideoInfo row of" << *it << "on a later attempt";
        it = videoNames_.erase(it);
    }
    if (dropped > 0)
        qWarning() << "store: dropped" << dropped << "kept rows whose names are no saved video (deleted, or not a video name)";
    // The file is rewritten only when the set changed. For example, with 3 kept, 1 written and 1
    // dropped, 1 name remains and the file lists only it.
    if (videoNames_.size() != before)
        remember();
    if (!videoNames_.empty())
        timedRetry_.arm();
}

void PendingRows::forget(const QString& videoName)
{
    if (videoNames_.erase(videoName) == 0)
        return;
    qInfo().noquote() << "store: the video" << videoName << "was deleted; its row is not kept any longer";
    remember();
    if (videoNames_.empty())
        timedRetry_.disarm();
}

QStringList PendingRows::videoNames() const
{
    return QStringList(videoNames_.cbegin(), videoNames_.cend());
}

// Written whole, so that a quit or a crash while writing leaves the last list; an empty list
// leaves no file.
void PendingRows::remember() const
{
    // Without a file set, the names live in memory only.
    if (file_.isEmpty())
        return;
    if (videoNames_.empty()) {
        if (QFileInfo::exists(file_) && !QFile::remove(file_))
            qWarning().noquote() << "store: cannot remove" << file_;
        return;
    }
    QSaveFile file(file_);
    if (!file.open(QIODevice::WriteOnly) || file.write(videoNames().join(QLatin1Char('\n')).toUtf8() + '\n') < 0 ||
        !file.commit())
        qWarning().noquote() << "store: cannot remember the rows to write in" << file_ << "- they are kept until the quit";
}
