/*
 * Declares the event record: an event id sent as "tag", an optional label, an accumulated count
 * acc, a duration du in milliseconds and a values map. All of these are plain fields without
 * locking.
 */
#pragma once

#include "SVANBaseEvent.h"
#include "SVANUtil.h"

namespace stelvix {

// A counted or timed event with an optional label.
class SVANEvent : public SVANBaseEvent {
public:
    explicit SVANEvent(const QString& sessionId, double ts = SVANUtil::now())
        : SVANBaseEvent(QStringLiteral("event"), sessionId, ts)
    {
    }

    QString event_id() const { return eventId_; }
    void setEvent_id(const QString& id) { eventId_ = id; }
    QString label() const { return label_; } // null when the event has none
    void setLabel(const QString& label) { label_ = label; }
    // acc is sent only when at least 1.
    qint64 acc() const { return acc_; }
    void setAcc(qint64 acc) { acc_ = acc; }
    qint64 du() const { return du_; } // milliseconds
    void setDu(qint64 ms) { du_ = ms; }
    QVariantMap values() const { return values_; }
    void setValues(const QVariantMap& values) { values_ = values; }

    // du := milliseconds from ts to now.
    void updateDu(double now = SVANUtil::now());

    QVariantMap attributes() const override;
    void encode(QCborMap& map) const override;
    bool decode(const QCborMap& map) override;
    const char* className() const override { return "SVANEvent"; }

protected:
    QString descriptionPart() const override;

private:
    // Sent as "tag" in attributes and stored as "self.event_id" in the cache form.
    QString eventId_;
    QString label_;
    qint64 acc_ = 0;
    qint64 du_ = 0;
    QVariantMap values_;
};

} // namespace stelvix
