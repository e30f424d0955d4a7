/*
 * Runs functions on Qt's global thread pool through one process-wide GlobalQueue.
 */
#include "GlobalQueue.h"

#include <QThreadPool>

GlobalQueue& globalQueue()
{
    static GlobalQueue queue;
    return queue;
}

void GlobalQueue::async(std::function<void()> fn)
{
    QThreadPool::globalInstance()->start(std::move(fn));
}

void GlobalQueue::waitForDone()
{
    // Blocks until every task in the global pool has finished.
    QThreadPool::globalInstance()->waitForDone();
}
