#pragma once

#include <QString>

// Random identifiers of this installation, created once and kept in the config folder. They are
// never derived from the machine id, a network address or the host name.
class DeviceIdentifiers {
public:
    // 40 lower-case hexadecimal digits, stable across starts.
    static QString openUDID();
    // A UUID text in upper case, stable across starts.
    static QString vendorIdentifier();
};
