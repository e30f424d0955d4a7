#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

#include <sys/resource.h>

SmallDisk::SmallDisk(const QString& folder)
    : folder_(folder)
    , mount_(std::make_unique<ScratchMount>(folder, 64 * 1024 * 1024))
{
    // The children's writes past their limit must fail rather than end them.
    if (!mount_->isMounted())
        std::signal(SIGXFSZ, SIG_IGN);
}

SmallDisk::~SmallDisk() = default;

bool SmallDisk::fill(const QProcess& child, const QString& growingFile)
{
    if (mount_->isMounted()) {
        filler_ = mount_->fillUp();
        return !filler_.isEmpty();
    }
    // A little room left, so that the next write is cut off part way, as on a full disk.
    const auto size = static_cast<rlim_t>(QFileInfo(growingFile).size() + 1000);
    const rlimit limit{size, size};
    return ::prlimit(static_cast<pid_t>(child.processId()), RLIMIT_FSIZE, &limit, nullptr) == 0;
}

void SmallDisk::free()
{
    if (!filler_.isEmpty())
        QFile::remove(filler_);
    filler_.clear();
}
