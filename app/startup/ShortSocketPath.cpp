/*
 * Picks a socket address that fits sun_path, or else a /proc/self/fd path through an opened folder
 * descriptor, which is held until destruction.
 */
#include "ShortSocketPath.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool fits(const QString& path)
{
    // The comparison is strict, which leaves room for the terminating zero byte.
    return size_t(QFile::encodeName(path).size()) < sizeof(sockaddr_un::sun_path);
}

} // namespace

ShortSocketPath::ShortSocketPath(const QString& path)
{
    if (fits(path)) {
        address_ = path;
        return;
    }
    const QFileInfo file(path);
    // O_PATH opens the folder only for lookups; on failure the address stays empty.
    folderFd_ = ::open(QFile::encodeName(file.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0)
        return;
    const QString throughFolder = QStringLiteral("/proc/self/fd/%1/%2").arg(folderFd_).arg(file.fileName());
    if (fits(throughFolder))
        address_ = throughFolder;
}

ShortSocketPath::~ShortSocketPath()
{
    if (folderFd_ >= 0)
        ::close(folderFd_);
}
