#include "UploadZipWriter.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <minizip/zip.h>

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

void UploadZipWriter::abandon()
{
    if (zip_)
        zipClose(zip_, nullptr);
    zip_ = nullptr;
    if (!zipPath_.isEmpty())
        QFile::remove(partPath(zipPath_));
    zipPath_.clear();
}

bool UploadZipWriter::createZipFile(const QString& zipPath)
{
    abandon();
    failed_ = false;
    zipPath_ = zipPath;
    zip_ = zipOpen64(QFile::encodeName(partPath(zipPath)).constData(), APPEND_STATUS_CREATE);
    return zip_ != nullptr;
}

bool UploadZipWriter::addFileToZip(const QString& filePath, const QString& entryName)
{
    QFile file(filePath);
    if (!zip_ || !file.open(QIODevice::ReadOnly)) {
        failed_ = true;
        return false;
    }
    const QDateTime modified = QFileInfo(file).lastModified();
    zip_fileinfo info{};
    info.tmz_date.tm_sec = modified.time().second();
    info.tmz_date.tm_min = modified.time().minute();
    info.tmz_date.tm_hour = modified.time().hour();
    info.tmz_date.tm_mday = modified.date().day();
    info.tmz_date.tm_mon = modified.date().month() - 1;
    info.tmz_date.tm_year = modified.date().year();

    const QByteArray name = entryName.toUtf8();
    const bool large = file.size() >= 0xffffffffLL;
    if (zipOpenNewFileInZip64(zip_, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, large ? 1 : 0) != ZIP_OK) {
        failed_ = true;
        return false;
    }
    bool ok = true;
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (qint64 read; ok && (read = file.read(chunk.data(), chunk.size())) > 0;)
        ok = zipWriteInFileInZip(zip_, chunk.constData(), unsigned(read)) == ZIP_OK;
    ok = zipCloseFileInZip(zip_) == ZIP_OK && ok && file.error() == QFile::NoError;
    failed_ = failed_ || !ok;
    return ok;
}

bool UploadZipWriter::closeZipFile()
{
    const bool closed = zip_ && zipClose(zip_, nullptr) == ZIP_OK;
    zip_ = nullptr;
    // rename() replaces an older zip in one step.
    const bool placed = closed && !failed_
                        && std::rename(QFile::encodeName(partPath(zipPath_)).constData(),
                                       QFile::encodeName(zipPath_).constData())
                               == 0;
    if (!placed)
        abandon();
    zipPath_.clear();
    return placed;
}
