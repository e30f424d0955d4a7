/*
 * Builds the upload files for one picture: the zip path beside the picture, the zip itself, and
 * the metadata object that goes with it. Every function is static and keeps no state between
 * calls.
 */
#include "PictureUploadPackage.h"

#include "AppGlobalVar.h"
#include "UploadZipWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QtDebug>

#include <cstring>

namespace {
const QString uploadFolderName = QStringLiteral("tempForUpload");
} // namespace

QString PictureUploadPackage::packagePathForPicture(const QString& picturePath)
{
    const QFileInfo picture(picturePath);
    // Example: /pics/a.jpg gives /pics/tempForUpload/a.jpg.zip.
    return QDir(picture.path()).filePath(uploadFolderName + QLatin1Char('/') + picture.fileName()
                                         + QStringLiteral(".zip"));
}

bool PictureUploadPackage::createZip(const QString& picturePath, const QString& zipPath)
{
    if (!QFileInfo(picturePath).isReadable()) {
        qWarning().noquote() << "error: cannot read" << picturePath;
        return false;
    }
    // Creates the zip's folder and any missing parents before the writer opens the file.
    QDir().mkpath(QFileInfo(zipPath).path());
    UploadZipWriter zip;
    // Short-circuit evaluation stops the chain at the first failing step, so each later step runs
    // only after the earlier ones succeed.
    if (!zip.createZipFile(zipPath) || !zip.addFileToZip(picturePath, entryName) || !zip.closeZipFile()) {
        qWarning().noquote() << "error: cannot write" << zipPath
                             << (zip.systemError() ? QString::fromLocal8Bit(std::strerror(zip.systemError())) : QString());
        return false;
    }
    return true;
}

QJsonObject PictureUploadPackage::metadata(const QString& picturePath, const QString& albumId)
{
    const QString fileName = QFileInfo(picturePath).fileName();
    // Read once, so the "bid" field and the key signed with it hold the same value.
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
