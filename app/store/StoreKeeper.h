#pragma once

#include "Store.h"
#include "TimedRetry.h"

#include <QObject>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <functional>

// Looks after a store once it has been opened: tells the user, once, that a damaged store was
// moved aside or why the store cannot be used; after a failure that may pass (disk full, locked,
// read-only, I/O error) opens it again retryInterval after the last attempt and whenever the
// application becomes active, until it opens. Each attempt runs on the main thread and never
// waits for another program's lock. A store whose schema is newer than this build is not tried
// again.
class StoreKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds retryInterval{30};

    explicit StoreKeeper(Store& store, QObject* parent = nullptr);
    ~StoreKeeper() override;

    // Receives each notice once. Notices found before a handler is set wait for it.
    void setNoticeHandler(std::function<void(const QString&)> handler);
    // Runs after the store opened on a later attempt (for the rows the launch could not make).
    void setReopenedHandler(std::function<void()> handler);

    // Looks at the store as the last open() left it.
    void watch();
    // Tries to open a closed store now; the next timed attempt follows retryInterval later.
    void retry();
    bool isRetrying() const { return timedRetry_.isArmed(); }
    // Attempts made by retry() so far.
    int attempts() const { return attempts_; }

    // What the user is told about a store left closed by the failure, or moved aside.
    static QString noticeFor(Store::Failure failure);
    static QString movedAsideNotice();

private:
    void tell(const QString& notice);

    Store& store_;
    std::function<void(const QString&)> noticeHandler_;
    std::function<void()> reopenedHandler_;
    QStringList pending_;
    QSet<QString> told_;
    QString toldMovedAside_;
    TimedRetry timedRetry_;
    int attempts_ = 0;
};
