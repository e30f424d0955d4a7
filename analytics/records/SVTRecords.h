#pragma once

// The analytics log schema under the names the component uses. The types are generated from
// stelvix_analytics.thrift at build time; each keeps a presence flag per field (__isset) and
// writes a field only when its flag is set.

#include "stelvix_analytics_types.h"

namespace stelvix {

using SVTIdSnapshot = schema::IdSnapshot;
using SVTIdJournal = schema::IdJournal;
using SVTIdTracking = schema::IdTracking;
using SVTImprintValue = schema::ImprintValue;
using SVTImprint = schema::Imprint;
using SVTResponse = schema::Response;
using SVTClientStats = schema::ClientStats;
using SVTAppInfo = schema::AppInfo;
using SVTResolution = schema::Resolution;
using SVTDeviceInfo = schema::DeviceInfo;
using SVTMiscInfo = schema::MiscInfo;
using SVTActivateMsg = schema::ActivateMsg;
using SVTError = schema::Error;
using SVTPropertyValue = schema::PropertyValue;
using SVTEvent = schema::Event;
using SVTInstantMsg = schema::InstantMsg;
using SVTPage = schema::Page;
using SVTLocation = schema::Location;
using SVTTraffic = schema::Traffic;
using SVTSession = schema::Session;
using SVTUALogEntry = schema::UALogEntry;
using SVEnvelope = schema::SVEnvelope;

} // namespace stelvix
