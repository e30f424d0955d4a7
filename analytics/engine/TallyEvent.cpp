/*
 * Validates event calls and turns them into event or key-value records stamped with the current
 * session and time, then files them on the engine's executor and asks the job to send. Plain and
 * attribute events wait in the store's temporary container while the session is in the background
 * or not yet launched. Game key-value events and ended timed key-value events skip that container
 * and are filed at once. Timed events are held in the store between begin and end calls, keyed by
 * id with label or primary key. Plain and timed events whose duration reaches maxDurationMs are
 * not filed.
 */
#include "TallyEvent.h"

#include "SVANEkv.h"
#include "SVANEvent.h"
#include "TallyEngine.h"
#include "TallyInternal.h"
#include "TallyJob.h"
#include "TallySession.h"

#include <SerialQueue.h>

#include <QDebug>

namespace stelvix {

namespace {

// Limit on an event id's UTF-8 length: a 43-character id of three-byte characters (129 bytes) is
// refused.
constexpr int maxIdBytes = 128;
// Largest number of attributes the attribute paths keep; cappedAttributes does not count the
// counter key against it.
constexpr int maxAttributes = 10;
const QString counterKey = QStringLiteral("__ct__");

} // namespace

TallyEvent::TallyEvent(TallyEngine& engine)
    : engine_(engine)
{
}

TallyEvent& TallyEvent::sharedInstance()
{
    return TallyEngine::shared().events();
}

bool TallyEvent::validEventID(const QString& eventId)
{
    // Null, whitespace-only or over-long ids are refused with a warning, and the caller then files
    // nothing.
    if (!eventId.isNull() && eventId.toUtf8().size() <= maxIdBytes && !eventId.trimmed().isEmpty())
        return true;
    qWarning().noquote() << QStringLiteral("(Warning) Stelvix event_id (%1) max bytes length > %2").arg(eventId).arg(maxIdBytes);
    return false;
}

QVariantMap TallyEvent::cappedAttributes(const QVariantMap& attributes)
{
    const bool counted = attributes.contains(counterKey);
    // The map is rebuilt only over the limit: 12 attributes plus __ct__ keep __ct__ and the first
    // 10 others in the map's key order, 11 entries in all.
    if (attributes.size() - (counted ? 1 : 0) <= maxAttributes)
        return attributes;
    QVariantMap capped;
    if (counted)
        capped.insert(counterKey, attributes.value(counterKey));
    // The bound counts the counter key already inserted, so the loop stops after 10 other keys.
    for (auto it = attributes.cbegin(); it != attributes.cend() && capped.size() < maxAttributes + (counted ? 1 : 0); ++it) {
        if (it.key() != counterKey)
            capped.insert(it.key(), it.value());
    }
    return capped;
}

void TallyEvent::event(const QString& eventId) { eventJob(eventId, QString(), 1, 0); }
void TallyEvent::event(const QString& eventId, const QString& label) { eventJob(eventId, label, 1, 0); }
void TallyEvent::event(const QString& eventId, qint64 acc) { eventJob(eventId, QString(), acc, 0); }
void TallyEvent::event(const QString& eventId, const QString& label, qint64 acc) { eventJob(eventId, label, acc, 0); }
void TallyEvent::eventDurations(const QString& eventId, qint64 ms) { eventJob(eventId, QString(), 1, ms); }
void TallyEvent::eventDurations(const QString& eventId, const QString& label, qint64 ms) { eventJob(eventId, label, 1, ms); }

void TallyEvent::eventJob(const QString& eventId, const QString& label, qint64 acc, qint64 du)
{
    if (!validEventID(eventId))
        return;
    auto record = std::make_shared<SVANEvent>(engine_.store().sessionID(), engine_.now());
    record->setEvent_id(eventId);
    if (!label.isEmpty())
        record->setLabel(label);
    record->setAcc(acc);
    record->setDu(du);
    // A duration of maxDurationMs or more drops the record without a warning.
    if (du < maxDurationMs)
        eventJob(record);
}

void TallyEvent::eventJob(const SVANRecord& record)
{
    // The record is captured by the queued task, so it outlives this call; filing and the job
    // request run in queue order.
    engine_.executor().async([this, record] {
        const TallySession& session = engine_.session();
        // Before the first launch, or while inactive, records wait for the next launch; filing
        // them in both places would send them twice.
        if (session.appInBackGround() || !session.launchHasBegan()) {
            engine_.store().addToTmpContainer(record);
            return;
        }
        // A record that is neither an event nor a key-value event is not filed, but the job is
        // still asked to run.
        if (auto event = std::dynamic_pointer_cast<SVANEvent>(record))
            engine_.store().addEvent(event);
        else if (auto ekv = std::dynamic_pointer_cast<SVANEkv>(record))
            engine_.store().addEkv(ekv);
        engine_.job().preparePerformJob(TallyJob::Event);
    });
}

void TallyEvent::beginEvent(const QString& eventId) { beginEvent(eventId, QString()); }
void TallyEvent::endEvent(const QString& eventId) { endEvent(eventId, QString()); }

void TallyEvent::beginEvent(const QString& eventId, const QString& label)
{
    if (!validEventID(eventId))
        return;
    auto record = std::make_shared<SVANEvent>(engine_.store().sessionID(), engine_.now());
    record->setEvent_id(eventId);
    if (!label.isEmpty())
        record->setLabel(label);
    // A null label is keyed as an empty one, so endEvent with either form finds the same entry.
    engine_.store().beginTimedEvent({eventId, label.isNull() ? QStringLiteral("") : label}, record);
}

void TallyEvent::endEvent(const QString& eventId, const QString& label)
{
    if (!validEventID(eventId))
        return;
    const auto record = engine_.store().endTimedEvent({eventId, label.isNull() ? QStringLiteral("") : label});
    if (!record)
        return;
    record->updateDu(engine_.now());
    if (record->du() < maxDurationMs)
        eventJob(record);
}

void TallyEvent::event(const QString& eventId, const QVariantMap& attributes)
{
    eventAttributesDurations(eventId, attributes, 0);
}

void TallyEvent::eventAttributesDurations(const QString& eventId, const QVariantMap& attributes, qint64 ms)
{
    if (!validEventID(eventId) || attributes.isEmpty())
        return;
    auto record = std::make_shared<SVANEkv>(engine_.store().sessionID(), eventId, QString(), cappedAttributes(attributes),
                                            engine_.now());
    if (ms >= 1)
        record->setDu(ms);
    eventJob(record);
}

void TallyEvent::gameEvent(const QString& eventId, const QVariantMap& attributes)
{
    gameEventAttributesDurations(eventId, attributes, 0);
}

void TallyEvent::gameEventAttributesDurations(const QString& eventId, const QVariantMap& attributes, qint64 ms)
{
    if (!validEventID(eventId) || attributes.isEmpty())
        return;
    QVariantMap values = attributes;
    // Unlike cappedAttributes, the counter key gets no exemption here: the first 10 entries in key
    // order are kept.
    if (values.size() > maxAttributes) {
        values.clear();
        for (auto it = attributes.cbegin(); values.size() < maxAttributes; ++it)
            values.insert(it.key(), it.value());
    }
    auto record = std::make_shared<SVANEkv>(engine_.store().sessionID(), eventId, QString(), values, engine_.now());
    // Marked as a game key-value record and filed straight, even in the background or before the
    // first launch.
    record->setType(QStringLiteral("gkv"));
    if (ms >= 1)
        record->setDu(ms);
    fileEkvStraight(record);
}

void TallyEvent::beginEvent(const QString& eventId, const QString& primaryKey, const QVariantMap& attributes)
{
    if (!validEventID(eventId) || primaryKey.isEmpty() || attributes.isEmpty())
        return;
    // Attributes are not capped here; the record waits in the store under the id and primary key.
    auto record = std::make_shared<SVANEkv>(engine_.store().sessionID(), eventId, primaryKey, attributes, engine_.now());
    engine_.store().beginTimedEkv({eventId, primaryKey}, record);
}

void TallyEvent::endEventPrimarykey(const QString& eventId, const QString& primaryKey)
{
    if (!validEventID(eventId) || primaryKey.isEmpty())
        return;
    const auto record = engine_.store().endTimedEkv({eventId, primaryKey});
    if (!record)
        return;
    record->updateDu(engine_.now());
    // A timed key-value event that ran too long is dropped, yet the job is still asked to run
    // while in the foreground.
    if (record->du() < maxDurationMs)
        fileEkvStraight(record);
    else
        ekvPerformJob();
}

void TallyEvent::fileEkvStraight(const std::shared_ptr<SVANEkv>& record)
{
    engine_.executor().async([this, record] {
        engine_.store().addEkv(record);
        if (!engine_.session().appInBackGround())
            engine_.job().preparePerformJob(TallyJob::Event);
    });
}

void TallyEvent::ekvPerformJob()
{
    engine_.executor().async([this] {
        if (!engine_.session().appInBackGround())
            engine_.job().preparePerformJob(TallyJob::Event);
    });
}

} // namespace stelvix
