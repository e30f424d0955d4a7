#pragma once

#include "SVANBaseEvent.h"

#include <QString>
#include <QVariantMap>

namespace stelvix {

class TallyEngine;

// Turns the facade's event calls into pending records: counted events, key-value events, game
// key-value events and timed events opened by a begin call and closed by an end call. Callable
// from any thread; records are filed in order on the engine's serial executor.
class TallyEvent {
public:
    static constexpr qint64 maxDurationMs = 7200000;

    explicit TallyEvent(TallyEngine& engine);

    static TallyEvent& sharedInstance();

    void event(const QString& eventId);
    void event(const QString& eventId, const QString& label);
    void event(const QString& eventId, qint64 acc);
    void event(const QString& eventId, const QString& label, qint64 acc);
    void eventDurations(const QString& eventId, qint64 ms);
    void eventDurations(const QString& eventId, const QString& label, qint64 ms);
    void eventJob(const QString& eventId, const QString& label, qint64 acc, qint64 du);
    // Files one record: into the pending lists while a session runs, else into the holding
    // container for the next launch.
    void eventJob(const SVANRecord& record);

    void beginEvent(const QString& eventId);
    void endEvent(const QString& eventId);
    void beginEvent(const QString& eventId, const QString& label);
    void endEvent(const QString& eventId, const QString& label);

    void event(const QString& eventId, const QVariantMap& attributes);
    void eventAttributesDurations(const QString& eventId, const QVariantMap& attributes, qint64 ms);
    void gameEvent(const QString& eventId, const QVariantMap& attributes);
    void gameEventAttributesDurations(const QString& eventId, const QVariantMap& attributes, qint64 ms);
    void beginEvent(const QString& eventId, const QString& primaryKey, const QVariantMap& attributes);
    void endEventPrimarykey(const QString& eventId, const QString& primaryKey);
    void ekvPerformJob();

    // A non-blank id of at most 128 UTF-8 bytes; otherwise a warning on the console.
    static bool validEventID(const QString& eventId);
    // "__ct__" (when present) and the first 10 other attributes.
    static QVariantMap cappedAttributes(const QVariantMap& attributes);

private:
    void fileEkvStraight(const std::shared_ptr<class SVANEkv>& record);

    TallyEngine& engine_;
};

} // namespace stelvix
