/*
 * Coordinates a graceful quit. add keeps finishers tied to a QPointer context, and quit asks each
 * live one to wrap up and counts their done calls down to zero. quitNow then deletes the round
 * object and runs the quit action. A time-out owned by round_ forces quitNow, and a second quit
 * call skips the wait.
 */
#include "QuitAfterWork.h"

#include "QuitOnSignals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include <algorithm>
#include <memory>

QuitAfterWork& QuitAfterWork::shared()
{
    static QuitAfterWork instance;
    return instance;
}

void QuitAfterWork::installOnSignals(std::chrono::milliseconds maximumWait)
{
    QuitOnSignals::install([maximumWait] { shared().quit(maximumWait); });
}

void QuitAfterWork::add(QObject* context, Finisher finisher)
{
    // Entries whose context is gone are pruned only here, on each add.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.context; }),
                   entries_.end());
    entries_.push_back({context, std::move(finisher)});
}

void QuitAfterWork::quit(std::chrono::milliseconds maximumWait)
{
    if (quitting_) {
        quitNow();
        return;
    }
    quitting_ = true;
    round_ = new QObject(QCoreApplication::instance());
    QTimer::singleShot(maximumWait, round_, [this] {
        qWarning() << "Quitting before all work wrapped up";
        quitNow();
    });
    std::vector<Entry> entries;
    std::copy_if(entries_.begin(), entries_.end(), std::back_inserter(entries), [](const Entry& e) { return e.context; });
    // Counted before any finisher runs, so one that is done at once cannot quit early.
    pending_ = static_cast<int>(entries.size()) + 1;
    const QPointer<QObject> round(round_);
    for (const Entry& entry : entries) {
        auto once = std::make_shared<bool>(false);
        entry.finisher([this, round, once] {
            // Deleting round_ in quitNow turns late done calls into no-ops, and once keeps a
            // finisher that calls done twice from being counted twice.
            if (round && !std::exchange(*once, true))
                finished();
        });
    }
    // Removes the extra count held by quit itself; with no finishers, pending_ goes from 1 to 0
    // and the application quits at once.
    finished();
}

void QuitAfterWork::finished()
{
    if (--pending_ == 0)
        quitNow();
}

void QuitAfterWork::quitNow()
{
    delete round_;
    round_ = nullptr;
    finishing_ = true;
    if (quitAction_)
        quitAction_();
    else
        QCoreApplication::quit();
}
