/*
 * Starts Ready operations in the order they were added while fewer than maxConcurrent_ are
 * executing. Each operation is dropped and deleted once it emits finished.
 */
#include "UploadOperationQueue.h"

#include "UploadOperation.h"

UploadOperationQueue::UploadOperationQueue(QObject* parent)
    : QObject(parent)
{
}

void UploadOperationQueue::setMaxConcurrentOperationCount(qint64 count)
{
    maxConcurrent_ = count;
    startReadyOperations();
}

void UploadOperationQueue::addOperation(UploadOperation* operation)
{
    // Reparenting makes the queue own the operation, so it is deleted with the queue if it never
    // finishes.
    operation->setParent(this);
    operations_.append(operation);
    connect(operation, &UploadOperation::readyChanged, this, &UploadOperationQueue::startReadyOperations);
    connect(operation, &UploadOperation::finished, this, [this, operation] { operationFinished(operation); });
    startReadyOperations();
}

bool UploadOperationQueue::hasExecutingOperation() const
{
    return std::any_of(operations_.cbegin(), operations_.cend(), [](UploadOperation* o) { return o->isExecuting(); });
}

void UploadOperationQueue::cancelAllOperations()
{
    for (UploadOperation* operation : QList<UploadOperation*>(operations_))
        operation->cancel();
}

void UploadOperationQueue::startReadyOperations()
{
    // A copy is walked because start() may fail at once and emit finished, which removes the
    // operation from operations_. For the same reason the executing count is redone on each pass.
    for (UploadOperation* operation : QList<UploadOperation*>(operations_)) {
        const qint64 executing =
            std::count_if(operations_.cbegin(), operations_.cend(), [](UploadOperation* o) { return o->isExecuting(); });
        if (executing >= maxConcurrent_)
            return;
        if (operation->isReady() && operations_.contains(operation))
            operation->start();
    }
}

void UploadOperationQueue::operationFinished(UploadOperation* operation)
{
    // A second finished from the same operation finds it already removed and is ignored.
    if (!operations_.removeOne(operation))
        return;
    operation->deleteLater();
    // Queued, so the next start does not run inside the finished signal of the operation being
    // removed.
    QMetaObject::invokeMethod(this, &UploadOperationQueue::startReadyOperations, Qt::QueuedConnection);
}
