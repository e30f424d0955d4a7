/*
 * Wraps a log entity in a signed, checksummed envelope and keeps the encoded bytes in a hidden
 * file of the caches folder, so a later send can post the same bytes again. loadEnvelopeData is
 * the entry point: it reuses a fresh file, drops a stale one, or asks the thrift builder for an
 * entity and builds through toDataWithEntity. That build reads the serial number, derives the GUID
 * from the entity and identity MD5s, the time stamp and the stored signature, then encodes. One
 * recursive mutex guards all state, because loadEnvelopeData calls other locking members while
 * holding it; verifyTimestamp and verifyChecksum undo the GUID's mixing to check the last build.
 */
#include "TallyEnvelope.h"

#include "SVANUtil.h"
#include "StelvixLog.h"
#include "TallyApp.h"
#include "TallyEngine.h"
#include "TallyInternal.h"
#include "TallyThrift.h"
#include "ThriftCodec.h"

#include <UserDefaults.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

namespace stelvix {

namespace {

// Length of a GUID and of a signature; a stored signature of any other length counts as absent.
constexpr int blockBytes = 32;
constexpr qsizetype minimumEnvelopeBytes = 11;
const QString signatureKey = QStringLiteral("svSignature");
const QString serialKey = QStringLiteral("svSerialNum");

// Four bytes, little-endian on any host: 0x01020304 gives 04 03 02 01, the pattern laid over the
// GUID.
QByteArray timestampBytes(qint32 timestamp)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian(timestamp, bytes.data());
    return bytes;
}

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

// The identity half of every GUID is fixed here: the MD5 of the idfv and oid identifiers joined.
TallyEnvelope::TallyEnvelope(TallyEngine& engine)
    : engine_(engine)
    , identityMD5_(SVANUtil::md5BytesWithString(engine.identifier(QStringLiteral("idfv")) + engine.identifier(QStringLiteral("oid"))))
{
}

TallyEnvelope& TallyEnvelope::sharedInstance()
{
    return TallyEngine::shared().envelope();
}

QString TallyEnvelope::envelopeFile() const
{
    return QDir(engine_.cachesPath()).filePath(QStringLiteral(".%1_stelvix_envelope.log").arg(SVANUtil::appPackageNameString()));
}

bool TallyEnvelope::isFresh(const QString& path, qint64 size) const
{
    const QDateTime modified = QFileInfo(path).lastModified();
    if (size < minimumEnvelopeBytes || size >= maxReusedBytes || !modified.isValid())
        return false;
    // Age in whole seconds since the file's modification: modified 14 days and 1 second ago gives
    // 1209601, above maxReusedAgeSeconds, so stale.
    const auto age = qint32(SVANUtil::wholeSeconds(engine_.now() - double(modified.toMSecsSinceEpoch()) / 1000.0));
    return age <= maxReusedAgeSeconds;
}

std::optional<QByteArray> TallyEnvelope::loadEnvelopeData()
{
    std::lock_guard lock(mutex_);
    const QString path = envelopeFile();
    resending_ = false;
    if (QFile::exists(path)) {
        QFile file(path);
        const bool readable = file.open(QIODevice::ReadOnly);
        const QByteArray content = readable ? file.readAll() : QByteArray();
        if (readable && file.error() == QFileDevice::NoError && isFresh(path, content.size())) {
            envelopeData_ = content;
            resending_ = true;
            return content;
        }
        // Stale, oversize, short, unreadable or undated: dropped, and its serial number with it.
        engine_.store().updateSerialNum(1);
        removeEnvelopeData();
        return std::nullopt;
    }

    const std::optional<QByteArray> entity = engine_.thrift().entityData();
    if (!entity)
        return std::nullopt;
    // Set before toDataWithEntity, whose GUID and checksum both use the time stamp.
    timestamp_ = qint32(SVANUtil::wholeSeconds(engine_.now()));
    std::optional<QByteArray> data = toDataWithEntity(*entity);
    if (data) {
        // The records now carry their sending flags: on disk before the envelope, so that after
        // a kill the envelope file and the flagged records agree.
        engine_.store().writeCacheNow();
        saveEnvelopeFile();
    }
    return data;
}

bool TallyEnvelope::isResending() const
{
    std::lock_guard lock(mutex_);
    return resending_;
}

void TallyEnvelope::buildSerialNum()
{
    const std::shared_ptr<UserDefaults> defaults = engine_.defaults();
    // A missing serial number starts at 1 and is written back at once; otherwise the stored value
    // is used as it is.
    if (!defaults->objectForKey(serialKey).isValid()) {
        serialNum_ = 1;
        defaults->setObject(serialKey, 1);
        defaults->synchronize();
    } else {
        serialNum_ = qint32(defaults->integerForKey(serialKey));
    }
    enveloper_.__set_serial_num(serialNum_);
}

std::optional<QByteArray> TallyEnvelope::storedSignature() const
{
    // A signature of another length cannot have come from here: it counts as none.
    const QByteArray stored = engine_.defaults()->dataForKey(signatureKey);
    if (stored.size() != blockBytes)
        return std::nullopt;
    return stored;
}

QByteArray TallyEnvelope::buildGUID(const QByteArray& entityMD5, const QByteArray& identityMD5, qint32 timestamp,
                                    const QByteArray& signature)
{
    // Entity MD5 bytes go to even positions and identity MD5 bytes to odd ones, so both must hold
    // at least 16 bytes.
    QByteArray guid(blockBytes, '\0');
    for (int k = 0; k < 16; ++k) {
        guid[2 * k] = entityMD5.at(k);
        guid[2 * k + 1] = identityMD5.at(k);
    }
    // Positions 0, 1, 30 and 31 take the signature's bytes, or zeros without one; their positions
    // modulo 4 are 0, 1, 2 and 3, so the XOR below lays the whole time stamp over them.
    for (int i : {0, 1, 30, 31})
        guid[i] = signature.size() == blockBytes ? signature.at(i) : '\0';
    const QByteArray t = timestampBytes(timestamp);
    for (int i = 0; i < blockBytes; ++i)
        guid[i] = char(guid.at(i) ^ t.at(i % 4));
    return guid;
}

void TallyEnvelope::buildGUIDWithSignature(const std::optional<QByteArray>& signature)
{
    if (signature) {
        signature_ = *signature;
        guid_ = buildGUID(entityMD5_, identityMD5_, timestamp_, signature_);
        return;
    }
    // The first envelope of an installation: its GUID without a signature becomes the signature.
    signature_ = buildGUID(entityMD5_, identityMD5_, timestamp_, {});
    if (!storedSignature()) {
        engine_.defaults()->setObject(signatureKey, signature_);
        engine_.defaults()->synchronize();
    }
    buildGUIDWithSignature(signature_);
}

QString TallyEnvelope::checksumText(const QString& signatureHex, qint32 serialNum, qint32 timestamp, qint32 length,
                                    const QString& guidHex)
{
    // Plain concatenation with no separators: signature hex, decimal serial number, time stamp and
    // length, then GUID hex.
    return signatureHex + QString::number(serialNum) + QString::number(timestamp) + QString::number(length) + guidHex;
}

std::optional<QByteArray> TallyEnvelope::toDataWithEntity(const QByteArray& entity)
{
    std::lock_guard lock(mutex_);
    // Order matters: the serial number and entity MD5 feed the GUID, and the hex strings built
    // from it feed the checksum.
    buildSerialNum();
    entityMD5_ = SVANUtil::md5DataWithData(entity);
    buildGUIDWithSignature(storedSignature());

    enveloper_.__set_version(version_.toStdString());
    enveloper_.__set_address(engine_.app().appid().toStdString());
    enveloper_.__set_entity(entity.toStdString());
    guidString_ = hex(guid_);
    enveloper_.__set_guid(guidString_.toStdString());
    enveloper_.__set_length(length_);
    enveloper_.__set_ts_secs(timestamp_);
    signatureString_ = hex(signature_);
    enveloper_.__set_signature(signatureString_.toStdString());
    // The checksum is the lowercased MD5 of checksumText over the same fields the envelope
    // carries.
    checksum_ = SVANUtil::md5(checksumText(signatureString_, serialNum_, timestamp_, length_, guidString_)).toLower();
    enveloper_.__set_checksum(checksum_.toStdString());

    std::optional<QByteArray> data = ThriftCodec::encode(enveloper_);
    envelopeData_ = data.value_or(QByteArray());
    return data;
}

void TallyEnvelope::saveEnvelopeFile()
{
    std::lock_guard lock(mutex_);
    const QString path = envelopeFile();
    // An existing file is never overwritten, so a reused envelope stays byte for byte what was
    // first saved.
    if (envelopeData_.isEmpty() || QFile::exists(path))
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and renames it on commit, so a kill during the write
    // leaves no partial envelope.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(envelopeData_) != envelopeData_.size() || !file.commit())
        qWarning().noquote() << QStringLiteral("Stelvix: the envelope could not be saved: %1").arg(file.errorString());
}

void TallyEnvelope::removeEnvelopeData()
{
    std::lock_guard lock(mutex_);
    QFile::remove(envelopeFile());
    envelopeData_.clear();
}

void TallyEnvelope::setTimestamp(qint32 seconds)
{
    std::lock_guard lock(mutex_);
    timestamp_ = seconds;
}

void TallyEnvelope::setLength(int length)
{
    std::lock_guard lock(mutex_);
    length_ = length;
}

QByteArray TallyEnvelope::envelopeData() const
{
    std::lock_guard lock(mutex_);
    return envelopeData_;
}

bool TallyEnvelope::verifyTimestamp() const
{
    std::lock_guard lock(mutex_);
    if (guid_.size() != blockBytes || signature_.size() != blockBytes)
        return false;
    QByteArray recovered(4, Qt::Uninitialized);
    const int at[] = {0, 1, 30, 31};
    for (int i = 0; i < 4; ++i)
        recovered[i] = char(signature_.at(at[i]) ^ guid_.at(at[i]));
    // Signature and GUID differ at these positions only by the time stamp mask, so their XOR
    // recovers the little-endian time stamp.
    const auto value = qFromLittleEndian<qint32>(recovered.constData());
    if (serialNum_ == 1 && value == 0)
        return true;
    return value == timestamp_;
}

bool TallyEnvelope::verifyChecksum() const
{
    std::lock_guard lock(mutex_);
    if (guid_.size() != blockBytes || entityMD5_.size() != 16 || identityMD5_.size() != 16)
        return false;
    const QByteArray t = timestampBytes(timestamp_);
    QByteArray entityHalf(16, '\0');
    QByteArray identityHalf(16, '\0');
    for (int i = 0; i < blockBytes; ++i) {
        const char plain = char(guid_.at(i) ^ t.at(i % 4));
        (i % 2 == 0 ? entityHalf : identityHalf)[i / 2] = plain;
    }
    // Only bytes 2 to 13 of each half are compared, clear of bytes 0 and 15, which the signature
    // bytes replaced.
    return identityHalf.mid(2, 12) == identityMD5_.mid(2, 12) && entityHalf.mid(2, 12) == entityMD5_.mid(2, 12);
}

QString TallyEnvelope::description() const
{
    std::lock_guard lock(mutex_);
    return QStringLiteral("<TallyEnvelope: ( %1 ) self.identityMD5=%2, self.entityMD5=%3, self.signature=%4, "
                          "_signatureString=%5, self.guid=%6, _guidString=%7, self.checksum=%8, self.timestamp=%9")
               .arg(QString::asprintf("%p", static_cast<const void*>(this)), hex(identityMD5_), hex(entityMD5_),
                    hex(signature_), signatureString_, hex(guid_), guidString_, checksum_, QString::number(timestamp_))
        + QStringLiteral(", _version=%1, _address=%2, self.serialNum=%3, _length=%4>")
              .arg(version_, QString::fromStdString(enveloper_.address), QString::number(serialNum_), QString::number(length_));
}

} // namespace stelvix
