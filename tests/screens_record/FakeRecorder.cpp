/*
 * Test recorder whose start and stop only flip flags and count stops; fire sends an event from a
 * separate thread and waits for the owner's answer, while fireOnMainQueue posts it for later.
 */
#include "FakeRecorder.h"

#include "MainQueue.h"

#include <thread>

FakeRecorder::FakeRecorder()
    : RecordAndMerge(RecordingSetup{})
{
}

void FakeRecorder::startRecording()
{
    recording_ = true;
}

void FakeRecorder::stopRecording()
{
    recording_ = false;
    ++stopCalls_;
}

bool FakeRecorder::fire(int event, const QString& parameter)
{
    bool answer = false;
    std::thread sender([&] { answer = eventNotice(event, parameter); });
    sender.join();
    return answer;
}

void FakeRecorder::fireOnMainQueue(int event, const QString& parameter)
{
    mainQueue().async([this, event, parameter] { eventNotice(event, parameter); });
}
