#pragma once

#include <QString>

#include <optional>
#include <vector>

// When a sound card's samples reach the sound server on a machine that holds them up now and then:
// from `at` on, nothing for `by` seconds, then `catchUp` times faster than real time until the
// sound is on time again. Every sample comes; times are seconds on the card's clock.
class LateSchedule {
public:
    struct Lateness {
        double at;
        double by;
        double catchUp;
    };

    LateSchedule() = default;
    explicit LateSchedule(std::vector<Lateness> lateness);

    // "AT:BY:CATCHUP[,AT:BY:CATCHUP...]", or "random:SEED" for late by 40 to 450 ms every 3 to 5 s,
    // catching up at 1.5 to 3 times real time, from 2 s until `seconds`.
    static std::optional<LateSchedule> parse(const QString& text, double seconds);

    // When the sound captured by a moment is handed over.
    double handedOverAt(double captured) const;
    // "late by 0.350 s at 3.000 s, caught up at 1.5x; ..."
    QString describe() const;

private:
    std::vector<Lateness> lateness_;
};
