#pragma once

#include "SVTRecords.h"

#include <QByteArray>
#include <QString>

#include <mutex>
#include <optional>

namespace stelvix {

class TallyEngine;

// Builds the signed envelope around the compressed log entry and keeps the last one in a file
// of the Caches folder until it is accepted; while that file is fresh it is posted again instead
// of a new envelope.
class TallyEnvelope {
public:
    static constexpr qint64 maxReusedBytes = 0x40000;       // a file this large is not posted again
    static constexpr qint64 maxReusedAgeSeconds = 1209600;  // 14 days; one second more is stale

    explicit TallyEnvelope(TallyEngine& engine);

    static TallyEnvelope& sharedInstance();

    // The envelope to post: the stored file while it is fresh, else a new one (saved to the file).
    std::optional<QByteArray> loadEnvelopeData();
    // The last loadEnvelopeData() answered the stored file, built by an earlier send.
    bool isResending() const;
    std::optional<QByteArray> toDataWithEntity(const QByteArray& entity);
    QString envelopeFile() const;
    void saveEnvelopeFile();
    // Deletes the file and forgets the envelope, together.
    void removeEnvelopeData();
    void setLength(int length);
    // Seconds since 1970 of the envelope being built (set by loadEnvelopeData).
    void setTimestamp(qint32 seconds);
    QByteArray envelopeData() const;

    bool verifyTimestamp() const;
    bool verifyChecksum() const;
    QString description() const;

    // The GUID of an entity and device identity under a time stamp and a signature (none: zeros).
    static QByteArray buildGUID(const QByteArray& entityMD5, const QByteArray& identityMD5, qint32 timestamp,
                                const QByteArray& signature);
    static QString checksumText(const QString& signatureHex, qint32 serialNum, qint32 timestamp, qint32 length,
                                const QString& guidHex);

private:
    void buildSerialNum();
    void buildGUIDWithSignature(const std::optional<QByteArray>& signature);
    std::optional<QByteArray> storedSignature() const;
    bool isFresh(const QString& path, qint64 size) const;

    TallyEngine& engine_;
    mutable std::recursive_mutex mutex_;
    QString version_ = QStringLiteral("V1.0");
    QByteArray identityMD5_;
    SVEnvelope enveloper_;
    qint32 timestamp_ = 0;
    QByteArray entityMD5_;
    QString signatureString_;
    qint32 serialNum_ = 0;
    qint32 length_ = 0;
    QString guidString_;
    QString checksum_;
    QByteArray guid_;
    QByteArray envelopeData_;
    QByteArray signature_;
    bool resending_ = false;
};

} // namespace stelvix
