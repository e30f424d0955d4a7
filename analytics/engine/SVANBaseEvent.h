#pragma once

#include <QCborMap>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>

namespace stelvix {

// A pending log record: what the session and event layers file in the log store until an
// upload carries it. Records are created on one thread and then shared; only the sending flag
// (and a terminate's page views, which the cache bound may take away) changes after a record
// has been filed.
class SVANBaseEvent {
public:
    virtual ~SVANBaseEvent() = default;
    SVANBaseEvent(const SVANBaseEvent&) = delete;
    SVANBaseEvent& operator=(const SVANBaseEvent&) = delete;

    QString type() const { return type_; }
    void setType(const QString& type) { type_ = type; }
    QString date() const { return date_; }
    void setDate(const QString& date) { date_ = date; }
    QString time() const { return time_; }
    void setTime(const QString& time) { time_ = time; }
    QString session_id() const { return sessionId_; }
    void setSession_id(const QString& sessionId) { sessionId_ = sessionId; }
    double ts() const { return ts_; }
    void setTs(double ts) { ts_ = ts; }
    // Set when the record went into the envelope being sent.
    bool sendingFlag() const { return sendingFlag_.load(); }
    void setSendingFlag(bool flag) { sendingFlag_.store(flag); }

    // The record as the debug JSON shows it.
    virtual QVariantMap attributes() const;

    // Records are equal when they are of the same class and were made at the same instant.
    bool isEqual(const SVANBaseEvent* other) const;
    bool isEqualToEvent(const SVANBaseEvent& other) const;
    size_t hash() const;
    QString description() const;

    // The cache form: the class name under "class" and the fields under their "self." keys.
    // decode() answers false when a field is missing or of the wrong type.
    virtual void encode(QCborMap& map) const;
    virtual bool decode(const QCborMap& map);
    virtual const char* className() const = 0;

protected:
    // date and time are those of ts in the local time zone.
    SVANBaseEvent(const QString& type, const QString& sessionId, double ts);
    // The subclass's part of description(), without the leading ", ".
    virtual QString descriptionPart() const { return {}; }

private:
    QString type_;
    QString date_;
    QString time_;
    QString sessionId_;
    double ts_ = 0;
    std::atomic<bool> sendingFlag_ = false;
};

using SVANRecord = std::shared_ptr<SVANBaseEvent>;

} // namespace stelvix
