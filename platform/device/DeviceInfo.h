#pragma once

#include <QString>

// Facts about the machine.
class DeviceInfo {
public:
    // The hardware model: the DMI product name, else the device-tree model, else "Linux".
    static QString modelIdentifier();
    // The same lookup over another root folder (tests).
    static QString modelIdentifier(const QString& sysRoot);
};
