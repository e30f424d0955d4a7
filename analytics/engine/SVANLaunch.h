#pragma once

#include "SVANBaseEvent.h"
#include "SVANUtil.h"

namespace stelvix {

// A launch of the application; consumed by the first session that is sent after it.
class SVANLaunch : public SVANBaseEvent {
public:
    explicit SVANLaunch(const QString& sessionId, double ts = SVANUtil::now())
        : SVANBaseEvent(QStringLiteral("launch"), sessionId, ts)
    {
    }
    const char* className() const override { return "SVANLaunch"; }
};

} // namespace stelvix
