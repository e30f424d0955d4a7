/*
 * Holds one call as an identifier plus one of four state texts; equality compares both fields, so
 * the same call in a new state compares unequal.
 */
#pragma once

#include <QString>

// One telephone call as the call centre reports it.
struct Call {
    static inline const QString stateDialing = QStringLiteral("CTCallStateDialing");
    static inline const QString stateIncoming = QStringLiteral("CTCallStateIncoming");
    static inline const QString stateConnected = QStringLiteral("CTCallStateConnected");
    static inline const QString stateDisconnected = QStringLiteral("CTCallStateDisconnected");

    QString callID;
    QString callState;

    bool operator==(const Call&) const = default;
};
