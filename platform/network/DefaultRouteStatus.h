#pragma once

#include <QString>

// The network status read from the kernel: the interface of the default route (IPv4 from
// <root>/proc/net/route, else IPv6 from <root>/proc/net/ipv6_route) and its kind from
// <root>/sys/class/net/<interface>: wireless -> 4, mobile broadband (wwan, ppp) -> 2, anything
// else (wired) -> 4; no default route -> 1.
class DefaultRouteStatus {
public:
    static quint8 read(const QString& root = QStringLiteral("/"));
    // The interface of the default route, empty when there is none.
    static QString defaultInterface(const QString& root = QStringLiteral("/"));
    static quint8 statusOfInterface(const QString& interface, const QString& root = QStringLiteral("/"));
};
