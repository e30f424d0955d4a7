/*
 * Mounts a size-limited tmpfs over the folder, creating the folder first, and detaches it on
 * destruction. A refused mount keeps strerror's text.
 */
#include "SmallTmpfs.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

SmallTmpfs::SmallTmpfs(QString folder, qint64 bytes)
    : folder_(std::move(folder))
{
    QDir().mkpath(folder_);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    mounted_ = true;
}

SmallTmpfs::~SmallTmpfs()
{
    // MNT_DETACH lets the unmount succeed even while files inside are still open.
    if (mounted_)
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}
