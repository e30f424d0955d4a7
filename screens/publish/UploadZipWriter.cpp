#include "UploadZipWriter.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <minizip/zip.h>

UploadZipWriter::~UploadZipWriter()
{
    if (zip_)
        zipClose(zip_, nullptr);
}

bool UploadZipWriter::createZipFile(const QString& zipPath)
{
    if (zip_)
        zipClose(zip_, nullptr);
    failed_ = false;
    zip_ = zipOpen64(QFile::encodeName(zipPath).constData(), APPEND_STATUS_CREATE);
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
    return closed && !failed_;
}
