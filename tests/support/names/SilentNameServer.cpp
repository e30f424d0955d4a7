/*
 * Binds a non-blocking UDP socket to port 53 on the first free loopback address it finds, then
 * counts the datagrams that arrive without ever replying.
 */
#include "SilentNameServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

SilentNameServer::SilentNameServer()
{
    // 127.0.0.1 first; a local resolver may hold its port 53, so other loopback addresses after it.
    for (int last = 1; last < 255 && socket_ < 0; ++last) {
        const QString address = last == 1 ? QStringLiteral("127.0.0.1") : QStringLiteral("127.0.53.%1").arg(last);
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(53);
        ::inet_pton(AF_INET, address.toLatin1().constData(), &where.sin_addr);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0) {
            socket_ = fd;
            address_ = address;
        } else if (fd >= 0) {
            const int error = errno;
            ::close(fd);
            if (error != EADDRINUSE)
                return; // not allowed at all
        }
    }
}

SilentNameServer::~SilentNameServer()
{
    if (socket_ >= 0)
        ::close(socket_);
}

int SilentNameServer::queries()
{
    char datagram[1500];
    // Each call drains the queued datagrams into the running count, so every query is counted once
    // however often this is called.
    while (socket_ >= 0 && ::recv(socket_, datagram, sizeof datagram, MSG_DONTWAIT) >= 0)
        ++queries_;
    return queries_;
}
