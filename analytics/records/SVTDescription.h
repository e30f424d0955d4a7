#pragma once

#include "SVTRecords.h"

#include <QString>

namespace stelvix {

// Text form of a record: the struct name, then every field in id order whatever its presence flag,
// e.g. IdSnapshot(identity:"abc",ts:5,version:1). Scalars print their value even when unset;
// object fields that are not set print (null).
QString description(const SVTIdSnapshot& record);
QString description(const SVTIdJournal& record);
QString description(const SVTIdTracking& record);
QString description(const SVTImprintValue& record);
QString description(const SVTImprint& record);
QString description(const SVTResponse& record);
QString description(const SVTClientStats& record);
QString description(const SVTAppInfo& record);
QString description(const SVTResolution& record);
QString description(const SVTDeviceInfo& record);
QString description(const SVTMiscInfo& record);
QString description(const SVTActivateMsg& record);
QString description(const SVTError& record);
QString description(const SVTPropertyValue& record);
QString description(const SVTEvent& record);
QString description(const SVTInstantMsg& record);
QString description(const SVTPage& record);
QString description(const SVTLocation& record);
QString description(const SVTTraffic& record);
QString description(const SVTSession& record);
QString description(const SVTUALogEntry& record);
QString description(const SVEnvelope& record);

} // namespace stelvix
