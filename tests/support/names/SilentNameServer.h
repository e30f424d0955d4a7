#pragma once

#include <QString>

// A name server on a loopback address (port 53) that takes every query and never answers: a
// lookup asked of it lasts as long as the resolver's time-outs allow. Binding port 53 needs root
// or CAP_NET_BIND_SERVICE; isListening() says whether it could.
class SilentNameServer {
public:
    SilentNameServer();
    ~SilentNameServer();

    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;

    bool isListening() const { return socket_ >= 0; }
    QString address() const { return address_; }
    // The queries that have arrived so far.
    int queries();

private:
    int socket_ = -1;
    QString address_;
    int queries_ = 0;
};
