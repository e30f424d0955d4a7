#pragma once

#include <QString>

// A tmpfs of a few pages mounted over a folder for as long as it lives, to make a disk full for
// real. Mounting needs root or CAP_SYS_ADMIN; where it is refused, isMounted() is false and
// errorString() says why.
class SmallTmpfs {
public:
    SmallTmpfs(QString folder, qint64 bytes);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool isMounted() const { return mounted_; }
    QString errorString() const { return error_; }

private:
    QString folder_;
    bool mounted_ = false;
    QString error_;
};
