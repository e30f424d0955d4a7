/*
 * Keeps what every recorder shares, the delegate and the output path, each behind its own mutex,
 * and delivers events to the delegate. The base start, stop and isRecording only log a warning;
 * isRecording answers false.
 */
#include "RecordBase.h"

#include <QDebug>

RecordBase::~RecordBase() = default;

RecordProcessDelegate* RecordBase::delegate() const
{
    std::lock_guard lock(delegateMutex_);
    return delegate_;
}

void RecordBase::setDelegate(RecordProcessDelegate* delegate)
{
    std::lock_guard lock(delegateMutex_);
    delegate_ = delegate;
}

QString RecordBase::recordFilePath() const
{
    std::lock_guard lock(pathMutex_);
    return recordFilePath_;
}

void RecordBase::setRecordFilePath(const QString& path)
{
    std::lock_guard lock(pathMutex_);
    recordFilePath_ = path;
}

bool RecordBase::eventNotice(int event, const QString& parameter)
{
    // Held across the call so that setDelegate() cannot return while the old delegate is busy.
    std::lock_guard lock(delegateMutex_);
    // The mutex is recursive, so the delegate may call setDelegate() or eventNotice() on this
    // recorder from inside its answer.
    return delegate_ ? delegate_->RecordProcess(this, event, parameter) : false;
}

void RecordBase::startRecording()
{
    qWarning() << "Please complete startRecording function...";
}

void RecordBase::stopRecording()
{
    qWarning() << "Please complete stopRecording function...";
}

bool RecordBase::isRecording() const
{
    qWarning() << "Please complete isRecording function...";
    return false;
}
