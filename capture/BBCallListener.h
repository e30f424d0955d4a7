#pragma once

#include "CallCenter.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Follows the telephone's calls and republishes the current one as
// "BBCallListenerCallStateChangedNotification" (object: the stored Call). The call centre is
// created at the application's first activation; at every activation a call in progress is
// republished once. The notification may be posted off the main thread.
class BBCallListener {
public:
    static inline const QString callStateChangedNotification = QStringLiteral("BBCallListenerCallStateChangedNotification");

    // factory makes the call centre on first use (default: CallCenter::createDefault()).
    explicit BBCallListener(std::function<std::unique_ptr<CallCenter>()> factory = nullptr);
    ~BBCallListener();

    static BBCallListener& sharedListener();

    void applicationDidBecomeActive();
    CallCenter* callCenter();
    void setCurrentCall(const Call& call);
    std::optional<Call> currentCall() const;

private:
    std::function<std::unique_ptr<CallCenter>()> factory_;
    std::unique_ptr<CallCenter> callCenter_;
    std::shared_ptr<BBCallListener*> self_; // the call centre's handler holds it weakly
    QObject observer_;
    mutable std::mutex mutex_;
    std::shared_ptr<const Call> currentCall_;
};
