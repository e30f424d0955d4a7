#pragma once

#include <QString>

// A small tmpfs mounted on a folder for one test, unmounted when the object goes away. Mounting
// needs root or CAP_SYS_ADMIN; where it is not allowed, isMounted() is false and whyNot() says
// why, so that the test can skip.
class ScratchMount {
public:
    ScratchMount(QString folder, qint64 sizeBytes);
    ~ScratchMount();

    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool isMounted() const { return mounted_; }
    QString whyNot() const { return whyNot_; }
    QString path() const { return folder_; }

    // Remounts read-only or writable again, keeping the contents.
    bool setReadOnly(bool readOnly);
    // Writes a file until the file system is full; returns its path (empty on failure).
    QString fillUp();

private:
    QString folder_;
    bool mounted_ = false;
    QString whyNot_;
};
