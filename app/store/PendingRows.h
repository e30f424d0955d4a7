#pragma once

#include "TimedRetry.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

// Rows a write could not store (the store locked by another program, closed, read-only, on a full
// disk), kept in memory and written again retryInterval after the last attempt, whenever the
// application becomes active and when asked (the store opened again), until each is stored.
// Main thread.
class PendingRows : public QObject {
    Q_OBJECT
public:
    // Writes the row; false when it could not be stored.
    using Write = std::function<bool()>;
    static constexpr std::chrono::seconds retryInterval{30};

    static PendingRows& shared();

    PendingRows();
    ~PendingRows() override;

    // Keeps the write for later; a later write under the same key replaces it.
    void keep(const QString& key, Write write);
    // Tries every kept write now.
    void retry();
    int count() const { return int(writes_.size()); }

private:
    QHash<QString, Write> writes_;
    TimedRetry timedRetry_;
};
