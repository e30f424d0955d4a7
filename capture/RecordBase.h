#pragma once

#include "RecordProcessDelegate.h"

#include <QString>

#include <atomic>
#include <mutex>

// What every recorder has: its delegate, its output file, whether it was stopped, and the
// event call to the delegate.
class RecordBase {
public:
    RecordBase() = default;
    virtual ~RecordBase();
    RecordBase(const RecordBase&) = delete;
    RecordBase& operator=(const RecordBase&) = delete;

    RecordProcessDelegate* delegate() const;
    // Safe from any thread; waits for an event that is being delivered to the old delegate, so
    // after it returns the old delegate hears nothing more.
    void setDelegate(RecordProcessDelegate* delegate);

    QString recordFilePath() const;
    bool isRecordCompleted() const { return isRecordCompleted_; }

    // The delegate's answer to (this, event, parameter); NO without a delegate.
    bool eventNotice(int event, const QString& parameter = QString());

    virtual void startRecording();
    virtual void stopRecording();
    virtual bool isRecording() const;

protected:
    void setRecordFilePath(const QString& path);
    void setIsRecordCompleted(bool completed) { isRecordCompleted_ = completed; }

private:
    mutable std::recursive_mutex delegateMutex_;
    RecordProcessDelegate* delegate_ = nullptr;
    mutable std::mutex pathMutex_;
    QString recordFilePath_;
    std::atomic<bool> isRecordCompleted_{false};
};
