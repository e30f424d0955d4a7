#pragma once

#include "SVANBaseEvent.h"
#include "SVANUtil.h"

namespace stelvix {

// An event with attributes ("ekv"), or a game statistic ("gkv").
class SVANEkv : public SVANBaseEvent {
public:
    // values are cleaned by processDictionary().
    SVANEkv(const QString& sessionId, const QString& id, const QString& key, const QVariantMap& values,
            double ts = SVANUtil::now());

    QString id() const { return id_; }
    void setId(const QString& id) { id_ = id; }
    QString key() const { return key_; } // primary key of a timed event, else null
    void setKey(const QString& key) { key_ = key; }
    QVariantMap values() const { return values_; }
    void setValues(const QVariantMap& values) { values_ = values; }
    qint64 du() const { return du_; } // milliseconds
    void setDu(qint64 ms) { du_ = ms; }

    void updateDu(double now = SVANUtil::now());

    // Keeps text keys with text values, at most 10 examined entries (11 when "__ct__" is among
    // them); keys are cut to 128 UTF-8 bytes and values to 256.
    static QVariantMap processDictionary(const QVariantMap& values);

    QVariantMap attributes() const override;
    void encode(QCborMap& map) const override;
    bool decode(const QCborMap& map) override;
    const char* className() const override { return "SVANEkv"; }

protected:
    QString descriptionPart() const override;

private:
    QString id_;
    QString key_;
    QVariantMap values_;
    qint64 du_ = 0;
};

} // namespace stelvix
