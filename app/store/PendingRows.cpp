#include "PendingRows.h"

#include "ApplicationLifecycle.h"
#include "NotificationCenter.h"
#include "Scheduler.h"

#include <QtDebug>

PendingRows& PendingRows::shared()
{
    static PendingRows rows;
    return rows;
}

PendingRows::PendingRows()
{
    NotificationCenter::defaultCenter().addObserver(this, ApplicationLifecycle::didBecomeActive,
                                                    [this](const Notification&) { retry(); });
}

PendingRows::~PendingRows()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void PendingRows::keep(const QString& key, Write write)
{
    qInfo().noquote() << "store: keeping" << key << "to write later";
    writes_.insert(key, std::move(write));
    scheduleRetry();
}

void PendingRows::retry()
{
    retryScheduled_ = false;
    // A write may keep another row while it runs.
    const QHash<QString, Write> writes = std::exchange(writes_, {});
    for (auto it = writes.cbegin(); it != writes.cend(); ++it) {
        if (it.value()()) {
            qInfo().noquote() << "store: wrote" << it.key() << "on a later attempt";
            continue;
        }
        if (!writes_.contains(it.key()))
            writes_.insert(it.key(), it.value());
    }
    if (!writes_.isEmpty())
        scheduleRetry();
}

void PendingRows::scheduleRetry()
{
    if (retryScheduled_)
        return;
    retryScheduled_ = true;
    const quint64 round = ++round_;
    Scheduler::current().schedule(retryInterval, this, [this, round] {
        if (retryScheduled_ && round == round_)
            retry();
    });
}
