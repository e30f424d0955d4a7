#pragma once

#include "CallCenter.h"

#include <mutex>

// A call centre driven by hand. Copies share one state, so a test can keep a handle to the
// one it gave away.
class FakeCallCenter : public CallCenter {
public:
    FakeCallCenter();

    QList<Call> currentCalls() const override;
    void setCallEventHandler(Handler handler) override;

    void setCurrentCalls(QList<Call> calls);
    // Tells the handler of a change, as the telephone would (on the calling thread).
    void report(const Call& call);
    bool hasHandler() const;

private:
    struct State {
        mutable std::mutex mutex;
        QList<Call> calls;
        Handler handler;
    };
    std::shared_ptr<State> state_;
};
