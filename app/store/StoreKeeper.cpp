/*
 * Watches one Store after an open attempt and turns its state into user notices and timed reopen
 * attempts. watch() reads the moved-aside path and the last failure, passes each distinct notice
 * once through tell(), and arms timedRetry_ when Store::isTemporary accepts the failure. retry()
 * runs from that timer or from the didBecomeActive observer. It opens without waiting, calls
 * watch() again and, on success, clears told_ and runs the reopened handler. Notices raised before
 * a notice handler is set wait in pending_.
 */
#include "StoreKeeper.h"

#include "ApplicationLifecycle.h"
#include "NotificationCenter.h"

#include <QtDebug>

StoreKeeper::StoreKeeper(Store& store, QObject* parent)
    : QObject(parent)
    , store_(store)
    , timedRetry_(this, retryInterval, [this] { retry(); })
{
    NotificationCenter::defaultCenter().addObserver(this, ApplicationLifecycle::didBecomeActive,
                                                    [this](const Notification&) {
                                                        // Only a store left closed by a temporary failure is
                                                        // armed, so becoming active makes no attempt after
                                                        // success or after a lasting failure.
                                                        if (timedRetry_.isArmed())
                                                            retry();
                                                    });
}

StoreKeeper::~StoreKeeper()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void StoreKeeper::setNoticeHandler(std::function<void(const QString&)> handler)
{
    noticeHandler_ = std::move(handler);
    if (!noticeHandler_)
        return;
    // pending_ is emptied before delivery, so a later handler is not given the same notices again;
    // a null handler leaves them waiting.
    const QStringList waiting = std::exchange(pending_, {});
    for (const QString& notice : waiting)
        noticeHandler_(notice);
}

void StoreKeeper::setReopenedHandler(std::function<void()> handler)
{
    reopenedHandler_ = std::move(handler);
}

void StoreKeeper::watch()
{
    const QString aside = store_.movedAsidePath();
    // Keyed by path rather than by told_, which retry() clears on reopen, so the same moved-aside
    // file is announced only once.
    if (!aside.isEmpty() && aside != toldMovedAside_) {
        toldMovedAside_ = aside;
        tell(movedAsideNotice());
    }
    if (store_.isOpen())
        return;
    tell(noticeFor(store_.lastFailure()));
    if (Store::isTemporary(store_.lastFailure()))
        timedRetry_.arm();
}

void StoreKeeper::retry()
{
    // Disarming first lets watch() below re-arm, which schedules the next attempt a full
    // retryInterval after this one.
    timedRetry_.disarm();
    if (store_.isOpen())
        return;
    ++attempts_;
    const bool opened = store_.openWithoutWaiting();
    watch();
    if (!opened)
        return;
    qInfo().noquote() << "store: opened" << store_.filePath() << "on a later attempt";
    // A later failure is worth telling again.
    told_.clear();
    if (reopenedHandler_)
        reopenedHandler_();
}

void StoreKeeper::tell(const QString& notice)
{
    if (told_.contains(notice))
        return;
    told_.insert(notice);
    if (noticeHandler_)
        noticeHandler_(notice);
    else
        pending_.append(notice);
}

QString StoreKeeper::noticeFor(Store::Failure failure)
{
    switch (failure) {
    case Store::Failure::None:
        return {};
    case Store::Failure::Corrupt:
        return QStringLiteral("数据文件已损坏，无法打开");
    case Store::Failure::DiskFull:
        return QStringLiteral("磁盘空间不足，数据暂时无法保存");
    case Store::Failure::Locked:
        return QStringLiteral("数据文件正被其他程序占用，稍后重试");
    case Store::Failure::ReadOnly:
        return QStringLiteral("数据文件夹不可写，数据暂时无法保存");
    case Store::Failure::NewerSchema:
        return QStringLiteral("数据文件来自更新的版本，请升级应用");
    case Store::Failure::IoError:
    case Store::Failure::CannotOpen:
        break;
    }
    // IoError, CannotOpen and any value outside the listed cases get this general notice.
    return QStringLiteral("暂时无法打开数据文件，稍后重试");
}

QString StoreKeeper::movedAsideNotice()
{
    return QStringLiteral("数据文件已损坏，已备份并重新建立");
}
