/*
 * Checks the picture upload package on its own: a test picture is written into a non-ASCII folder,
 * zipped with PictureUploadPackage, and the archive is opened again by a small hand-written reader
 * that inflates its single entry with raw zlib, so the bytes, name, method and checksum can be
 * compared with what was written. A second test checks that a missing picture leaves no files
 * behind, and a third checks the JSON metadata built for the upload against the signed-in
 * session's bid.
 */
#include "AppGlobalVar.h"
#include "FakeSignatures.h"
#include "PictureUploadPackage.h"
#include "TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QtEndian>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// The one entry of a zip, read from its central directory and local header by hand (as the
// format description lays them out) and inflated with raw zlib.
struct ZipEntry {
    QByteArray name;
    quint16 method = 0;
    quint32 crc = 0;
    QByteArray data;
    int entries = 0;
};

quint16 u16(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 u32(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

std::optional<ZipEntry> readOnlyEntry(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray zip = file.readAll();
    // lastIndexOf takes the final match of the marker, so a chance match earlier in the compressed
    // data is passed over; a file without it gives nullopt.
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return std::nullopt;
    ZipEntry entry;
    // Only the first record from the central directory is parsed; the count kept here lets a test
    // notice that other entries exist.
    entry.entries = u16(zip, end + 10);
    const quint32 central = u32(zip, end + 16);
    if (u32(zip, central) != 0x02014b50)
        return std::nullopt;
    entry.method = u16(zip, central + 10);
    entry.crc = u32(zip, central + 16);
    const quint32 compressed = u32(zip, central + 20);
    const quint32 size = u32(zip, central + 24);
    const quint16 nameLength = u16(zip, central + 28);
    entry.name = zip.mid(central + 46, nameLength);
    const quint32 local = u32(zip, central + 42);
    if (u32(zip, local) != 0x04034b50)
        return std::nullopt;
    // The data begins after the 30-byte fixed part of the local header and two variable-length
    // fields whose lengths are stored at offsets 26 and 28.
    const qsizetype dataAt = local + 30 + u16(zip, local + 26) + u16(zip, local + 28);
    const QByteArray packed = zip.mid(dataAt, compressed);

    // The output is sized to the recorded size before inflating, so inflate with Z_FINISH must fit
    // the whole entry into exactly this space.
    entry.data.resize(size);
    z_stream stream{};
    // A negative window size makes zlib read raw deflate data, with no zlib header or trailer
    // around it.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(entry.data.data());
    stream.avail_out = uInt(size);
    const int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    // Anything short of Z_STREAM_END, whether the data is truncated, corrupt or larger than the
    // recorded size, gives nullopt.
    if (result != Z_STREAM_END)
        return std::nullopt;
    return entry;
}

class PicturePackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testing_support::freshFolder("picture-package/我的图片/旅行");
        QDir().mkpath(folder + "/tempForUpload");
        picture = QDir(folder).filePath("20261212_101500_250.JPG");
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A pattern repeating every 253 bytes (i = 1 gives 7, i = 37 gives 259 % 253 = 6), so an
        // exact byte comparison after inflating is meaningful.
        for (int i = 0; i < 50000; ++i)
            bytes.append(char((i * 7) % 253));
        file.write(bytes);
    }
    // Clears the session so the bid set by the metadata test does not carry into later tests.
    void TearDown() override { AppGlobalVar::sharedAppGlobalVar().cleanDataForLogout(); }

    QString folder;
    QString picture;
    QByteArray bytes;
};

TEST_F(PicturePackageTest, ZipHoldsThePictureAsItsOnlyEntryBesideTheUploadFolder)
{
    const QString zip = PictureUploadPackage::packagePathForPicture(picture);
    EXPECT_EQ(zip, folder + "/tempForUpload/20261212_101500_250.JPG.zip");
    ASSERT_TRUE(PictureUploadPackage::createZip(picture, zip));
    // After a successful createZip, no file named after the zip with ".part" appended may remain.
    EXPECT_FALSE(QFile::exists(zip + ".part"));

    const std::optional<ZipEntry> entry = readOnlyEntry(zip);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->entries, 1);
    // The entry name is fixed and does not follow the picture's own file name; it matches the
    // filename given for the photo in the metadata.
    EXPECT_EQ(entry->name, QByteArray("2_normal.jpg"));
    EXPECT_EQ(entry->method, 8) << "deflated";
    EXPECT_EQ(entry->data, bytes);
    // The stored checksum must equal zlib's crc32 of the original bytes, started from 0.
    EXPECT_EQ(entry->crc, quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()))));
}

TEST_F(PicturePackageTest, AMissingPictureWritesNoPackage)
{
    const QString zip = PictureUploadPackage::packagePathForPicture(folder + "/gone.JPG");
    // Neither the zip nor its ".part" file may exist after a failed createZip.
    EXPECT_FALSE(PictureUploadPackage::createZip(folder + "/gone.JPG", zip));
    EXPECT_FALSE(QFile::exists(zip));
    EXPECT_FALSE(QFile::exists(zip + ".part"));
}

TEST_F(PicturePackageTest, MetadataNamesThePictureTheAlbumAndTheSignedUser)
{
    // metadata reads the bid from the shared session, so it has to be set first.
    ASSERT_TRUE(AppGlobalVar::sharedAppGlobalVar().setBid("10001"));
    const QJsonObject metadata = PictureUploadPackage::metadata(picture, "77");
    const QJsonArray photos = metadata.value("photos").toArray();
    ASSERT_EQ(photos.size(), 1);
    EXPECT_EQ(photos.at(0).toObject(), (QJsonObject{{"id", "2"}, {"filename", "2_normal.jpg"},
                                                    {"detail", "20261212_101500_250.JPG"}}));
    EXPECT_EQ(metadata.value("filename").toString(), "20261212_101500_250.JPG.zip");
    EXPECT_EQ(metadata.value("sid").toString(), "8");
    EXPECT_EQ(metadata.value("aid").toString(), "1");
    EXPECT_EQ(metadata.value("albumId").toString(), "77");
    EXPECT_EQ(metadata.value("bid").toString(), "10001");
    EXPECT_EQ(metadata.value("key").toString(), FakeSignatures::requestKey("10001", "12"));
    // Exactly seven keys are checked above, so any extra key in the metadata fails the test.
    EXPECT_EQ(metadata.size(), 7);
}

} // namespace
