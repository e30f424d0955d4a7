#include "PictureUploadPackage.h"

#include "AppGlobalVar.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QtDebug>

#include <zip.h>

#include <cstdio>

namespace {

const QString uploadFolderName = QStringLiteral("tempForUpload");
constexpr qint64 chunkSize = 64 * 1024;

zip_fileinfo entryInfo(const QDateTime& modified)
{
    zip_fileinfo info{};
    const QDate date = modified.date();
    const QTime time = modified.time();
    info.tmz_date.tm_year = uInt(date.year());
    info.tmz_date.tm_mon = uInt(date.month() - 1);
    info.tmz_date.tm_mday = uInt(date.day());
    info.tmz_date.tm_hour = uInt(time.hour());
    info.tmz_date.tm_min = uInt(time.minute());
    info.tmz_date.tm_sec = uInt(time.second());
    return info;
}

bool writeEntry(zipFile zip, QFile& picture, const QDateTime& modified)
{
    const zip_fileinfo info = entryInfo(modified);
    const int zip64 = picture.size() >= 0xffffffffLL ? 1 : 0;
    const QByteArray name = PictureUploadPackage::entryName.toUtf8();
    if (zipOpenNewFileInZip64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, zip64)
        != ZIP_OK)
        return false;
    bool ok = true;
    QByteArray buffer(chunkSize, Qt::Uninitialized);
    while (ok && !picture.atEnd()) {
        const qint64 read = picture.read(buffer.data(), chunkSize);
        ok = read >= 0 && zipWriteInFileInZip(zip, buffer.constData(), unsigned(read)) == ZIP_OK;
    }
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

} // namespace

QString PictureUploadPackage::packagePathForPicture(const QString& picturePath)
{
    const QFileInfo picture(picturePath);
    return QDir(picture.path()).filePath(uploadFolderName + QLatin1Char('/') + picture.fileName()
                                         + QStringLiteral(".zip"));
}

bool PictureUploadPackage::createZip(const QString& picturePath, const QString& zipPath)
{
    QFile picture(picturePath);
    if (!picture.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "error: cannot read" << picturePath << picture.errorString();
        return false;
    }
    QDir().mkpath(QFileInfo(zipPath).path());
    const QString partPath = zipPath + QStringLiteral(".part");
    const QByteArray encodedPart = QFile::encodeName(partPath);
    zipFile zip = zipOpen64(encodedPart.constData(), APPEND_STATUS_CREATE);
    if (!zip) {
        qWarning().noquote() << "error: cannot create" << partPath;
        return false;
    }
    const bool written = writeEntry(zip, picture, QFileInfo(picture).lastModified());
    const bool closed = zipClose(zip, nullptr) == ZIP_OK;
    // rename() replaces an older package in one step, so a reader never sees half a zip.
    if (!written || !closed || std::rename(encodedPart.constData(), QFile::encodeName(zipPath).constData()) != 0) {
        qWarning().noquote() << "error: cannot write" << zipPath;
        QFile::remove(partPath);
        return false;
    }
    return true;
}

QJsonObject PictureUploadPackage::metadata(const QString& picturePath, const QString& albumId)
{
    const QString fileName = QFileInfo(picturePath).fileName();
    const QString bid = AppGlobalVar::sharedAppGlobalVar().bid();
    const QJsonObject photo{
        {QStringLiteral("id"), QStringLiteral("2")},
        {QStringLiteral("filename"), entryName},
        {QStringLiteral("detail"), fileName},
    };
    return {
        {QStringLiteral("photos"), QJsonArray{photo}},
        {QStringLiteral("filename"), fileName + QStringLiteral(".zip")},
        {QStringLiteral("sid"), QStringLiteral("8")},
        {QStringLiteral("aid"), QStringLiteral("1")},
        {QStringLiteral("albumId"), albumId},
        {QStringLiteral("bid"), bid},
        {QStringLiteral("key"), AppGlobalVar::mixStrHashWithBid(bid, QStringLiteral("12"))},
    };
}
