#pragma once

#include "ScratchMount.h"

#include <QProcess>
#include <QString>

#include <memory>

// A small disk under a folder that child processes write to, which the test fills up at a chosen
// moment: a tmpfs (ScratchMount) where mounting is allowed; elsewhere the child's file-size
// limit is lowered instead (prlimit), so that its writes fail part way as on a full disk (with
// EFBIG rather than ENOSPC).
class SmallDisk {
public:
    explicit SmallDisk(const QString& folder);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // True when the folder is a filesystem of its own (else the file-size limit stands in).
    bool isFilesystem() const { return mount_->isMounted(); }
    // No more room for the child: fills the filesystem, or limits the child's files to a little
    // more than the size of growingFile now (a file the child is writing).
    bool fill(const QProcess& child, const QString& growingFile);
    // Room again for new children.
    void free();

private:
    QString folder_;
    std::unique_ptr<ScratchMount> mount_;
    QString filler_;
};
