/*
 * Tests StringMD5's text and file digests against lower-case hex digests and QCryptographicHash,
 * and AppGlobalVar's signing hash and session state. signedByHand recomputes the signing hash step
 * by step for comparison. The session test uses the shared AppGlobalVar and leaves it logged out.
 */
#include "AppGlobalVar.h"
#include "StringMD5.h"
#include "TestHelpers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(StringMD5, KnownVectorsInLowerCase)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : vectors)
        EXPECT_EQ(StringMD5::MD5Hash(QString::fromUtf8(text)), QString::fromLatin1(digest)) << text;
    // Over all UTF-8 bytes of a non-ASCII text.
    EXPECT_EQ(StringMD5::MD5Hash("录屏"),
              QString::fromLatin1(QCryptographicHash::hash("录屏", QCryptographicHash::Md5).toHex()));
}

TEST(StringMD5, FileDigestMatchesTextDigestAcrossPieceBoundaries)
{
    const QString folder = testing_support::freshFolder("md5");
    QByteArray bytes;
    // 10000 cyclic letters a..z are all ASCII, so fromLatin1 and UTF-8 give the same bytes for the
    // text and file digests.
    for (int i = 0; i < 10000; ++i)
        bytes.append(char('a' + i % 26));
    const QString path = QDir(folder).filePath("ten-thousand.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    EXPECT_EQ(StringMD5::stringWithMD5OfFile(path), StringMD5::MD5Hash(QString::fromLatin1(bytes)));

    const QString empty = QDir(folder).filePath("empty.bin");
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_EQ(StringMD5::stringWithMD5OfFile(empty), "d41d8cd98f00b204e9800998ecf8427e");
    // A missing file gives a null string, unlike an empty file, which gives the digest of no
    // bytes.
    EXPECT_TRUE(StringMD5::stringWithMD5OfFile(QDir(folder).filePath("missing")).isNull());
    // A folder opens but cannot be read: no digest of partial data.
    EXPECT_TRUE(StringMD5::stringWithMD5OfFile(folder).isNull());
}

// The signing hash worked out step by step: MD5(id + salt), key appended, three pairs swapped.
QString signedByHand(const QString& id, const QString& key)
{
    // h is 32 hex characters and the key is appended after them. All swapped indexes (1↔5, 2↔30,
    // 3↔15) lie within h, so the key is never moved and an empty key still works.
    const QByteArray h = QCryptographicHash::hash((id + "client#!vorpa.net").toUtf8(), QCryptographicHash::Md5).toHex();
    QByteArray m = h + key.toUtf8();
    std::swap(m[1], m[5]);
    std::swap(m[2], m[30]);
    std::swap(m[3], m[15]);
    return QString::fromLatin1(QCryptographicHash::hash(m, QCryptographicHash::Md5).toHex());
}

TEST(AppGlobalVar, SigningHashSwapsThreePairsOfTheFirstDigest)
{
    for (const auto& [id, key] : {std::pair{"10086", "10"}, std::pair{"user@example.com", "12"}, std::pair{"1", ""}})
        EXPECT_EQ(AppGlobalVar::mixStrHashWithBid(id, key), signedByHand(id, key)) << id << key;
    // The result is 32 lower-case hex characters.
    EXPECT_EQ(AppGlobalVar::mixStrHashWithBid("5", "10").size(), 32);
}

TEST(AppGlobalVar, LogoutClearsTheSessionAndOnlyDigitBidsAreAccepted)
{
    AppGlobalVar& session = AppGlobalVar::sharedAppGlobalVar();
    session.setAccount("a@b.c");
    session.setPassword("secret");
    session.setIsLogin(true);
    EXPECT_TRUE(session.setBid("12345"));
    // Path separators, letters, a leading space and full-width digits are all refused, and the bid
    // stays "12345".
    for (const char* bad : {"../x", "12/3", "1a", " 12", "１２"})
        EXPECT_FALSE(session.setBid(bad)) << bad;
    EXPECT_EQ(session.bid(), "12345");
    // Logout clears the login flag, account, password and bid.
    session.cleanDataForLogout();
    EXPECT_FALSE(session.isLogin());
    EXPECT_TRUE(session.account().isEmpty());
    EXPECT_TRUE(session.password().isEmpty());
    EXPECT_TRUE(session.bid().isEmpty());
}

} // namespace
