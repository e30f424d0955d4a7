#pragma once

#include <QString>

// What the user reads when an upload package cannot be made. The banner shows these short texts
// of our own; the system's wording of the cause goes to the log.
class UploadPackageFailure {
public:
    // The disk (or the user's quota) is full.
    static QString diskFullText() { return QStringLiteral("磁盘空间不足"); }
    // Any other failure to write the package: a read-only or vanished folder, no permission, I/O.
    static QString cannotWriteText() { return QStringLiteral("无法写入上传文件"); }
    // The video could not be re-encoded for another reason (its source unreadable, no encoder).
    static QString exportFailedText() { return QStringLiteral("视频压缩失败"); }

    // The text for a failed write with the errno behind it (0 when unknown).
    static QString textForWriteError(int systemError);
};
