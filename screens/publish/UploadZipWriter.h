#pragma once

#include <QString>

// Writes a zip package (deflate, no password) entry by entry through minizip. Each entry is
// streamed from its file and carries the file's modification time. The zip is written beside its
// place and renamed into it when closed, so it appears whole or not at all.
class UploadZipWriter {
public:
    UploadZipWriter() = default;
    ~UploadZipWriter();
    UploadZipWriter(const UploadZipWriter&) = delete;
    UploadZipWriter& operator=(const UploadZipWriter&) = delete;

    // Starts the zip file (an existing one is replaced at the close).
    bool createZipFile(const QString& zipPath);
    // Adds the file under the entry name.
    bool addFileToZip(const QString& filePath, const QString& entryName);
    // Writes the central directory and puts the zip in its place; false, and nothing in its
    // place, when any step failed.
    bool closeZipFile();

    // The errno of the first step that failed in a system call, else 0.
    int systemError() const { return systemError_; }

private:
    void abandon();
    // Marks the zip failed, keeping the errno of the first failure.
    void noteFailure(int error);

    void* zip_ = nullptr;
    bool failed_ = false;
    int systemError_ = 0;
    QString zipPath_;
};
