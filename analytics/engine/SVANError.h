#pragma once

#include "SVANBaseEvent.h"
#include "SVANUtil.h"

namespace stelvix {

// An error of a session; for a crash, the crash report text.
class SVANError : public SVANBaseEvent {
public:
    explicit SVANError(const QString& sessionId, double ts = SVANUtil::now())
        : SVANBaseEvent(QStringLiteral("error"), sessionId, ts)
    {
    }

    QString context() const { return context_; }
    void setContext(const QString& context) { context_ = context; }

    QVariantMap attributes() const override;
    void encode(QCborMap& map) const override;
    bool decode(const QCborMap& map) override;
    const char* className() const override { return "SVANError"; }

private:
    QString context_;
};

} // namespace stelvix
