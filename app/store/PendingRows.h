#pragma once

#include "TimedRetry.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <set>

// VideoInfo rows of saved videos that the store could not take (locked by another program, closed,
// read-only, on a full disk). They are kept in memory and in a small file beside the works, so that
// a quit does not lose them, and written retryInterval after the last attempt, whenever the
// application becomes active, when asked (the store opened again) and at the next start, until
// each is stored. A row the store has by then (the trim screen or the form made it with what the
// user chose) is left as it is. A row is written only for a name that is a saved video still
// there (the check setFile() is given); any other name, such as a line of a damaged file or a
// video the user deleted meanwhile, is dropped. The user is told once per kept row that the video
// is saved and its entry follows.
// Main thread.
class PendingRows : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds retryInterval{30};
    // A file of kept rows is read up to this size: far more names than a user saves videos, and a
    // damaged or foreign file cannot fill the memory.
    static constexpr qint64 maximumFileBytes = 1024 * 1024;
    // In the Documents folder.
    static inline const QString fileName = QStringLiteral("pending-rows");
    static inline const QString keptNotice = QStringLiteral("视频已保存，作品信息将在数据文件可用后写入");

    static PendingRows& shared();

    PendingRows();
    ~PendingRows() override;

    // Remembers the kept rows in that file (one video name a line, written whole) from now on, and
    // takes up, and tries at once, the rows an earlier run left there. isSavedVideo tells which
    // names are saved videos; until it is known no row is written.
    void setFile(const QString& path, std::function<bool(const QString& videoName)> isSavedVideo);
    void setNoticeHandler(std::function<void(const QString&)> handler);

    // Keeps the row of the saved video for later.
    void keepVideoInfo(const QString& videoName);
    // Tries every kept row now.
    void retry();
    // The video was deleted: its row is not kept any longer.
    void forget(const QString& videoName);
    int count() const { return int(videoNames_.size()); }
    QStringList videoNames() const;

private:
    void remember() const;

    std::set<QString> videoNames_;
    QString file_;
    std::function<bool(const QString&)> isSavedVideo_;
    std::function<void(const QString&)> noticeHandler_;
    TimedRetry timedRetry_;
};
