/*
 * Mounts a size-limited tmpfs for the object's lifetime; setReadOnly and fillUp then make the
 * mounted folder read-only or full, so a test can meet those file system errors on demand.
 */
#include "ScratchMount.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

ScratchMount::ScratchMount(QString folder, qint64 sizeBytes)
    : folder_(std::move(folder))
{
    // The mount point has to exist before mount() is called.
    QDir().mkpath(folder_);
    const QByteArray options = "size=" + QByteArray::number(sizeBytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData())
        == 0) {
        mounted_ = true;
        return;
    }
    whyNot_ = QStringLiteral("cannot mount a tmpfs on %1: %2 (needs root or CAP_SYS_ADMIN)")
                  .arg(folder_, QString::fromLocal8Bit(std::strerror(errno)));
}

ScratchMount::~ScratchMount()
{
    // MNT_DETACH unmounts at once even when files inside are still open.
    if (mounted_)
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

bool ScratchMount::setReadOnly(bool readOnly)
{
    if (!mounted_)
        return false;
    // A remount takes the whole flag set, so nosuid and nodev are given again here.
    const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
    return ::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", flags, nullptr) == 0;
}

QString ScratchMount::fillUp()
{
    const QString path = QDir(folder_).filePath(QStringLiteral("filler"));
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {};
    const QByteArray block(4096, 'f');
    // Unbuffered, each short or failed write comes from the file system itself, and the loop stops
    // at the first one.
    while (filler.write(block) == block.size()) {
    }
    filler.close();
    return path;
}
