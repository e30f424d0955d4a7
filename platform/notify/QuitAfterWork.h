#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <vector>

// Quits the application once the work registered here has wrapped up, or after a bounded wait:
// a recording is stopped and saved when the session ends with a signal. Main thread only.
class QuitAfterWork {
public:
    using Done = std::function<void()>;
    // Asked to wrap up; calls done on the main thread once finished (at once when idle).
    using Finisher = std::function<void(Done done)>;

    // Long enough for a merge of an hour's recording; short of a session manager's patience.
    static constexpr std::chrono::milliseconds defaultWait{20000};

    static QuitAfterWork& shared();
    // Makes SIGTERM, SIGINT and SIGHUP quit through shared() (QuitOnSignals); a second signal
    // while waiting quits at once.
    static void installOnSignals(std::chrono::milliseconds maximumWait = defaultWait);

    // Registers a finisher for as long as context lives.
    void add(QObject* context, Finisher finisher);
    // Asks every finisher to wrap up and quits the application when all are done or when the
    // wait is over. A second call quits at once.
    void quit(std::chrono::milliseconds maximumWait = defaultWait);
    bool isQuitting() const { return quitting_; }
    // True once the work wrapped up (or the wait ended) and the application is told to quit.
    bool isFinishing() const { return finishing_; }
    // What quitting does (QCoreApplication::quit() unless set); for tests.
    void setQuitAction(std::function<void()> action) { quitAction_ = std::move(action); }

private:
    struct Entry {
        QPointer<QObject> context;
        Finisher finisher;
    };

    void finished();
    void quitNow();

    std::vector<Entry> entries_;
    std::function<void()> quitAction_;
    bool quitting_ = false;
    bool finishing_ = false;
    int pending_ = 0;
    QObject* round_ = nullptr; // owns the time-out and the done calls of the current quit
};
