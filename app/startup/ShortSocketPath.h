#pragma once

#include <QString>

// The address of a socket file that fits into a Unix socket address (at most 107 bytes) whatever
// the length of its folder: the path itself where it fits, else the same file reached through
// this process's descriptor of the folder ("/proc/self/fd/<n>/<name>"), which stays valid while
// the object lives. A server listening on it must keep the object as long as it listens (it
// removes its socket file by that address when it closes).
class ShortSocketPath {
public:
    explicit ShortSocketPath(const QString& path);
    ~ShortSocketPath();

    ShortSocketPath(const ShortSocketPath&) = delete;
    ShortSocketPath& operator=(const ShortSocketPath&) = delete;

    // Empty when the path does not fit and its folder cannot be opened.
    QString address() const { return address_; }

private:
    int folderFd_ = -1;
    QString address_;
};
