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
// user chose) is left as it is. The user is told once per kept row that the video is saved and
// its entry follows.
// Main thread.
class PendingRows : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds retryInterval{30};
    // In the Documents folder.
    static inline const QString fileName = QStringLiteral("pending-rows");
    static inline const QString keptNotice = QStringLiteral("视频已保存，作品信息将在数据文件可用后写入");

    static PendingRows& shared();

    PendingRows();
    ~PendingRows() override;

    // Remembers the kept rows in that file (one video name a line, written whole) from now on, and
    // takes up, and tries at once, the rows an earlier run left there.
    void setFile(const QString& path);
    void setNoticeHandler(std::function<void(const QString&)> handler);

    // Keeps the row of the saved video for later.
    void keepVideoInfo(const QString& videoName);
    // Tries every kept row now.
    void retry();
    int count() const { return int(videoNames_.size()); }
    QStringList videoNames() const;

private:
    void remember() const;

    std::set<QString> videoNames_;
    QString file_;
    std::function<void(const QString&)> noticeHandler_;
    TimedRetry timedRetry_;
};
