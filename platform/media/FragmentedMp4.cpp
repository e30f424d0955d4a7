#include "FragmentedMp4.h"

#include <QDebug>
#include <QFile>
#include <QtEndian>

#include <algorithm>

namespace {

struct BoxHeader {
    QByteArray type;
    qint64 size = 0; // the whole box, header included
};

bool isBoxType(const QByteArray& type)
{
    return std::all_of(type.begin(), type.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

// The header of the box at the file's position; false at the end of the file or where the
// bytes cannot be a box header (a cut inside one, or bytes that are no box).
bool readBoxHeader(QFile& file, BoxHeader* box)
{
    const QByteArray head = file.read(8);
    if (head.size() < 8)
        return false;
    box->type = head.mid(4, 4);
    qint64 size = qFromBigEndian<quint32>(head.constData());
    qint64 headerSize = 8;
    if (size == 1) {
        const QByteArray large = file.read(8);
        if (large.size() < 8)
            return false;
        size = static_cast<qint64>(qFromBigEndian<quint64>(large.constData()));
        headerSize = 16;
    }
    // Size 0 ("to the end of the file") is never written by the recorders' muxer: its end is
    // unknown, so the box cannot count as whole.
    if (size < headerSize || !isBoxType(box->type))
        return false;
    box->size = size;
    return true;
}

} // namespace

qint64 FragmentedMp4::intactSize(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const qint64 fileSize = file.size();
    qint64 position = 0;
    qint64 intact = -1;
    bool headerWhole = false;
    bool fragmentOpen = false; // a 'moof' waits for its 'mdat'
    BoxHeader box;
    while (file.seek(position) && readBoxHeader(file, &box) && position + box.size <= fileSize) {
        position += box.size;
        if (box.type == "moov")
            headerWhole = true;
        if (box.type == "moof")
            fragmentOpen = true;
        else if (box.type == "mdat")
            fragmentOpen = false;
        if (!fragmentOpen)
            intact = position;
    }
    return headerWhole ? intact : -1;
}

bool FragmentedMp4::trimToIntactPart(const QString& path)
{
    const qint64 intact = intactSize(path);
    if (intact < 0)
        return false;
    QFile file(path);
    if (file.size() == intact)
        return true;
    if (!file.resize(intact)) {
        qWarning().noquote() << "Cannot cut" << path << "to its whole fragments:" << file.errorString();
        return false;
    }
    qInfo().noquote() << "Cut" << path << "to its whole fragments," << intact << "bytes";
    return true;
}
