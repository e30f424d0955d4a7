/*
 * Turns a lateness schedule, written out or drawn from a seed, into the moment each stretch of
 * sound is handed over; the tone mode of the sync probe waits until handedOverAt of each 10 ms
 * piece's end before writing it, and describe() is printed once beforehand.
 */
#include "LateSchedule.h"

#include <QStringList>

#include <algorithm>
#include <random>

LateSchedule::LateSchedule(std::vector<Lateness> lateness)
    : lateness_(std::move(lateness))
{
}

std::optional<LateSchedule> LateSchedule::parse(const QString& text, double seconds)
{
    if (text.startsWith(QLatin1String("random:"))) {
        bool ok = false;
        // Skips the seven characters of "random:"; the same seed always gives the same schedule.
        const unsigned seed = text.mid(7).toUInt(&ok);
        if (!ok)
            return std::nullopt;
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> every(3, 5), by(0.040, 0.450), catchUp(1.5, 3);
        std::vector<Lateness> lateness;
        // The first lateness is at 2 s and the next ones 3 to 5 s apart; when `seconds` is 2 or
        // less the schedule is empty and prints "on time".
        for (double at = 2; at < seconds; at += every(random))
            lateness.push_back({at, by(random), catchUp(random)});
        return LateSchedule(std::move(lateness));
    }
    std::vector<Lateness> lateness;
    // Empty text, as when no schedule is given, yields no entries.
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList fields = part.split(QLatin1Char(':'));
        bool ok[3] = {false, false, false};
        if (fields.size() != 3)
            return std::nullopt;
        const Lateness one{fields[0].toDouble(&ok[0]), fields[1].toDouble(&ok[1]), fields[2].toDouble(&ok[2])};
        // With catchUp at 1 or below, at + by + (captured - at) / catchUp never falls back to
        // `captured`, so the sound would stay late.
        if (!ok[0] || !ok[1] || !ok[2] || one.by < 0 || one.catchUp <= 1)
            return std::nullopt;
        lateness.push_back(one);
    }
    return LateSchedule(std::move(lateness));
}

double LateSchedule::handedOverAt(double captured) const
{
    double handedOver = captured;
    for (const Lateness& late : lateness_) {
        if (captured > late.at)
            handedOver = std::max(handedOver, late.at + late.by + (captured - late.at) / late.catchUp);
    }
    return handedOver;
}

QString LateSchedule::describe() const
{
    QStringList parts;
    for (const Lateness& late : lateness_) {
        parts << QStringLiteral("late by %1 s at %2 s, caught up at %3x")
                     .arg(late.by, 0, 'f', 3)
                     .arg(late.at, 0, 'f', 3)
                     .arg(late.catchUp, 0, 'f', 2);
    }
    return parts.isEmpty() ? QStringLiteral("on time") : parts.join(QLatin1String("; "));
}
