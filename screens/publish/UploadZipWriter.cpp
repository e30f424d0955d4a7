/*
 * The zip is written to the path plus ".part" and renamed over the target at the close, so the
 * target path holds either its old content or a finished zip. Calls run in order: createZipFile,
 * then addFileToZip per entry, then closeZipFile. Every failing step goes through noteFailure,
 * which keeps the first errno and marks the whole zip failed. abandon closes minizip and removes
 * the part file, and the destructor uses it for a zip left unclosed.
 */
#include "UploadZipWriter.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <minizip/zip.h>

#include <cerrno>
#include <cstdio>

namespace {
QString partPath(const QString& zipPath)
{
    return zipPath + QStringLiteral(".part");
}
} // namespace

UploadZipWriter::~UploadZipWriter()
{
    abandon();
}

// Once zip_ and zipPath_ are cleared, a second call does nothing.
void UploadZipWriter::abandon()
{
    if (zip_)
        zipClose(zip_, nullptr);
    zip_ = nullptr;
    if (!zipPath_.isEmpty())
        QFile::remove(partPath(zipPath_));
    zipPath_.clear();
}

void UploadZipWriter::noteFailure(int error)
{
    if (!failed_)
        systemError_ = error;
    failed_ = true;
}

bool UploadZipWriter::createZipFile(const QString& zipPath)
{
    // A zip still open from an earlier create is discarded first, with its part file.
    abandon();
    failed_ = false;
    systemError_ = 0;
    zipPath_ = zipPath;
    // errno is cleared so that a failure that sets none records 0, not a leftover value.
    errno = 0;
    zip_ = zipOpen64(QFile::encodeName(partPath(zipPath)).constData(), APPEND_STATUS_CREATE);
    if (!zip_)
        noteFailure(errno);
    return zip_ != nullptr;
}

bool UploadZipWriter::addFileToZip(const QString& filePath, const QString& entryName)
{
    QFile file(filePath);
    // A missing zip or an unopenable source records 0, since no errno is taken here.
    if (!zip_ || !file.open(QIODevice::ReadOnly)) {
        noteFailure(0);
        return false;
    }
    const QDateTime modified = QFileInfo(file).lastModified();
    zip_fileinfo info{};
    info.tmz_date.tm_sec = modified.time().second();
    info.tmz_date.tm_min = modified.time().minute();
    info.tmz_date.tm_hour = modified.time().hour();
    info.tmz_date.tm_mday = modified.date().day();
    // The month is shifted to 0–11; the year is kept whole.
    info.tmz_date.tm_mon = modified.date().month() - 1;
    info.tmz_date.tm_year = modified.date().year();

    const QByteArray name = entryName.toUtf8();
    // zip64 is switched on for a file of 0xffffffff bytes or more.
    const bool large = file.size() >= 0xffffffffLL;
    errno = 0;
    if (zipOpenNewFileInZip64(zip_, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, large ? 1 : 0) != ZIP_OK) {
        noteFailure(errno);
        return false;
    }
    bool ok = true;
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    // The loop reads 64 KiB at a time. It stops at end of file (0), at a read error (-1), or at
    // the first failed write.
    for (qint64 read; ok && (read = file.read(chunk.data(), chunk.size())) > 0;) {
        ok = zipWriteInFileInZip(zip_, chunk.constData(), unsigned(read)) == ZIP_OK;
        if (!ok)
            noteFailure(errno);
    }
    // The entry is closed even after a failed write, and a failed close also counts.
    if (zipCloseFileInZip(zip_) != ZIP_OK) {
        noteFailure(errno);
        ok = false;
    }
    // A read error that ended the loop early is caught here.
    if (file.error() != QFile::NoError) {
        noteFailure(0);
        ok = false;
    }
    return ok;
}

bool UploadZipWriter::closeZipFile()
{
    errno = 0;
    const bool closed = zip_ && zipClose(zip_, nullptr) == ZIP_OK;
    zip_ = nullptr;
    if (!closed)
        noteFailure(errno);
    // rename() replaces an older zip in one step.
    bool placed = closed && !failed_;
    if (placed && std::rename(QFile::encodeName(partPath(zipPath_)).constData(),
                              QFile::encodeName(zipPath_).constData())
                      != 0) {
        noteFailure(errno);
        placed = false;
    }
    // abandon needs zipPath_ to find the part file, so it runs before the path is cleared.
    if (!placed)
        abandon();
    zipPath_.clear();
    return placed;
}
