#include "PendingRows.h"

#include "ApplicationLifecycle.h"
#include "NotificationCenter.h"

#include <QtDebug>

PendingRows& PendingRows::shared()
{
    static PendingRows rows;
    return rows;
}

PendingRows::PendingRows()
    : timedRetry_(this, retryInterval, [this] { retry(); })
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
    timedRetry_.arm();
}

void PendingRows::retry()
{
    timedRetry_.disarm();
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
        timedRetry_.arm();
}
