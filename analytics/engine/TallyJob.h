#pragma once

#include <atomic>

namespace stelvix {

class TallyEngine;

// The gate every would-be send passes: from the report policy, the network, the session state
// and the last accepted upload it decides whether the log store builds and posts an envelope now.
class TallyJob {
public:
    enum Kind { Launch = 0, Terminate = 1, Event = 2 };

    explicit TallyJob(TallyEngine& engine);

    static TallyJob& sharedInstance();

    // Starts a send when the gate lets the job of this kind through.
    void preparePerformJob(int kind);
    // A launch has begun and no send is running.
    bool ready() const;
    bool shouldCommitJob(int kind) const;
    void loadReportIntervalFromCache() const;

    bool jobRunning() const { return jobRunning_.load(); }
    void setJobRunning(bool running) { jobRunning_.store(running); }
    // Sets the running flag unless it is set already; true when this caller set it.
    bool tryBeginJob() { return !jobRunning_.exchange(true); }

private:
    TallyEngine& engine_;
    std::atomic<bool> jobRunning_ = false;
};

} // namespace stelvix
