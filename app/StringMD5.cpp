/*
 * Gives MD5 digests as lowercase hexadecimal, either of a string's UTF-8 bytes or of a file's
 * contents.
 */
#include "StringMD5.h"

#include <QCryptographicHash>
#include <QFile>

QString StringMD5::MD5Hash(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString StringMD5::stringWithMD5OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    // The file is hashed in 4096-byte chunks. A failed open or read gives an empty string, while
    // an empty file gives the digest of no bytes.
    char buffer[4096];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0)
            return {};
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer, n));
    }
    return QString::fromLatin1(hash.result().toHex());
}
