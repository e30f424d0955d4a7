/*
 * Times QuitAfterWork. Each case registers a finisher that calls done after a set delay or never,
 * plus one finisher whose context is already destroyed. It then quits with a 400 ms wait and
 * measures how long until the quit action ends a local event loop. A second quit may cut the wait
 * short.
 */
#include "QuitAfterWork.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct Case {
    const char* name;
    int doneAfterMs; // -1: never done
    int secondQuitAfterMs; // -1: no second quit
    // The bounds leave room for timer and scheduling slack.
    qint64 minMs;
    qint64 maxMs;
};

// Runs one quit with a finisher that reports done after a while, and measures when the main
// event loop is told to end.
qint64 quitTook(const Case& c, bool* asked)
{
    QuitAfterWork work;
    QObject context;
    QObject gone;
    work.add(&context, [&c, asked](QuitAfterWork::Done done) {
        *asked = true;
        if (c.doneAfterMs >= 0)
            QTimer::singleShot(c.doneAfterMs, [done] { done(); });
    });
    bool goneAsked = false;
    {
        // This object is destroyed at the end of the block, before quit, so its finisher must
        // never be asked.
        auto removed = std::make_unique<QObject>();
        work.add(removed.get(), [&goneAsked](QuitAfterWork::Done) { goneAsked = true; });
    }
    QEventLoop loop;
    work.setQuitAction([&loop] { loop.exit(0); });
    QElapsedTimer clock;
    // Quitting from a zero-delay timer starts the clock only once the loop runs, so the
    // measurement covers just the quit.
    QTimer::singleShot(0, [&] {
        clock.start();
        work.quit(400ms);
        if (c.secondQuitAfterMs >= 0)
            QTimer::singleShot(c.secondQuitAfterMs, [&] { work.quit(); });
    });
    // This fallback exits with 1 after 3 s, which marks a quit that never came.
    QTimer::singleShot(3000, &loop, [&] { loop.exit(1); });
    EXPECT_EQ(loop.exec(), 0) << "the quit never came";
    EXPECT_FALSE(goneAsked) << "a finisher whose object is gone is not asked";
    return clock.elapsed();
}

TEST(QuitAfterWork, QuitsOnceTheWorkIsDoneOrTheWaitIsOver)
{
    // With the 400 ms wait: done at 150 ms quits near 150 ms, never done quits near 400 ms, and a
    // second quit at 100 ms quits near 100 ms.
    const Case cases[] = {
        {"done at once", 0, -1, 0, 200},
        {"done after a while", 150, -1, 140, 380},
        {"never done: the wait bounds it", -1, -1, 390, 900},
        {"a second quit does not wait", -1, 100, 90, 380},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool asked = false;
        const qint64 took = quitTook(c, &asked);
        EXPECT_TRUE(asked);
        EXPECT_GE(took, c.minMs);
        EXPECT_LE(took, c.maxMs);
    }
}

} // namespace
