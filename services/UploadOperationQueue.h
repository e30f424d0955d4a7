#pragma once

#include <QList>
#include <QObject>

class UploadOperation;

// Runs ready upload operations, at most maxConcurrentOperationCount at a time, in the order they
// were added. Owns its operations and drops them when they finish.
class UploadOperationQueue : public QObject {
    Q_OBJECT
public:
    explicit UploadOperationQueue(QObject* parent = nullptr);

    qint64 maxConcurrentOperationCount() const { return maxConcurrent_; }
    void setMaxConcurrentOperationCount(qint64 count);

    void addOperation(UploadOperation* operation);
    const QList<UploadOperation*>& operations() const { return operations_; }
    qsizetype operationCount() const { return operations_.size(); }
    bool hasExecutingOperation() const;
    void cancelAllOperations();

private:
    void startReadyOperations();
    void operationFinished(UploadOperation* operation);

    QList<UploadOperation*> operations_;
    qint64 maxConcurrent_ = 1;
};
