#pragma once

#include <QString>

// Writes a zip package (deflate, no password) entry by entry through minizip. Each entry is
// streamed from its file and carries the file's modification time.
class UploadZipWriter {
public:
    UploadZipWriter() = default;
    ~UploadZipWriter();
    UploadZipWriter(const UploadZipWriter&) = delete;
    UploadZipWriter& operator=(const UploadZipWriter&) = delete;

    // Creates (or replaces) the zip file.
    bool createZipFile(const QString& zipPath);
    // Adds the file under the entry name.
    bool addFileToZip(const QString& filePath, const QString& entryName);
    // Writes the central directory; false when any step failed.
    bool closeZipFile();

private:
    void* zip_ = nullptr;
    bool failed_ = false;
};
