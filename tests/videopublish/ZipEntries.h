#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

#include <minizip/unzip.h>

// The entries of a zip in their stored order, with their bytes, read with minizip's reader. An
// entry that cannot be read whole comes with no bytes; a zip that cannot be opened has no entries.
class ZipEntries {
public:
    static QList<QPair<QString, QByteArray>> read(const QString& path)
    {
        QList<QPair<QString, QByteArray>> entries;
        unzFile zip = unzOpen64(QFile::encodeName(path).constData());
        if (!zip)
            return entries;
        for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
            char name[256] = {};
            unz_file_info64 info{};
            unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
            QByteArray data(qsizetype(info.uncompressed_size), Qt::Uninitialized);
            unzOpenCurrentFile(zip);
            const int read = unzReadCurrentFile(zip, data.data(), unsigned(data.size()));
            unzCloseCurrentFile(zip);
            entries.append({QString::fromUtf8(name), read == data.size() ? data : QByteArray()});
        }
        unzClose(zip);
        return entries;
    }
};
