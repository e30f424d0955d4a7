#pragma once

#include "SVTRecords.h"
#include "TallyLogSource.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class UserDefaults;

namespace stelvix {

class TallyApp;

// Turns the log store's pending records into one SVTUALogEntry, serialises it in Thrift binary
// encoding and compresses it into the entity of the envelope. The application, device and
// miscellaneous records are built once, at creation; client statistics, sessions, instant
// messages and the imprint are rebuilt at every serialisation. It also keeps identity tracking
// ("svIDTracking") and the server imprint ("svImprint") across launches. Safe from any thread.
class TallyThrift {
public:
    struct Environment {
        TallyLogSource* source = nullptr; // null: nothing pending
        UserDefaults* defaults = nullptr; // null: UserDefaults::standard()
        TallyApp* app = nullptr;          // null: TallyApp::sharedInstance()
        std::function<double()> now;      // seconds since 1970; empty: the wall clock
        // The current identifier of an identity domain ("mc", "idfa", "idfv", "oid");
        // empty: the device's own.
        std::function<QString(const QString& domain)> identifier;
    };

    // Limits of one upload: the serialised entry below 4 MiB, the compressed entity below
    // 209,920 bytes.
    static constexpr qsizetype maxEntryBytes = 0x400000;
    static constexpr qsizetype maxEntityBytes = 205 << 10;
    static bool entryFits(qsizetype bytes) { return bytes < maxEntryBytes; }
    static bool entityFits(qsizetype bytes) { return (bytes >> 10) < 205; }

    // Bound of the stored imprint: an imprint beyond it is neither stored nor sent, so that a
    // flood of properties cannot grow the settings nor push every entry over its limits.
    static constexpr size_t maxImprintProperties = 256;
    static constexpr qsizetype maxImprintBytes = 16 << 10;
    static bool imprintFits(const SVTImprint& imprint);

    explicit TallyThrift(Environment environment);

    // The shared engine's builder.
    static TallyThrift& sharedInstance();

    // The serialised entry of the oldest pending records that fit the limits; the records it
    // holds are flagged as sending. Nothing when even an entry without records is too large.
    std::optional<QByteArray> toData();
    // The same entry compressed (a zlib stream) for the envelope.
    std::optional<QByteArray> entityData();

    // After an accepted upload: the activation is remembered and no longer sent.
    void setActivateMsgFlag();
    // After an accepted upload: the identities are stored without their journal.
    void saveIdTracking();
    // A reply body that parses as a Response with resp_code 1; merges a valid imprint.
    bool isResponseOK(const QByteArray& reply);
    void updateImprint(const SVTImprint& imprint);

    static bool validateImprintChecksum(const SVTImprint& imprint);
    static QString generateImprintChecksum(const SVTImprint& imprint);

    SVTUALogEntry entry() const;
    QString description() const;

    static const QStringList& identityDomains();

private:
    struct Built {
        QByteArray entry;
        QByteArray entity;
        SVTUALogEntry record;
    };

    void buildDeviceInfo();
    void buildAppInfo();
    void buildMiscInfo();
    void buildActivateMsg();
    void buildIdTracking();
    void writeIdTracking();
    SVTClientStats buildClientStats() const;
    std::optional<SVTImprint> buildImprint() const;
    std::vector<SVTSession> buildSessions(const TallyPendingRecords& records) const;
    std::vector<SVTInstantMsg> buildInstantMessages(const TallyPendingRecords& records) const;
    std::optional<Built> build(const TallyPendingRecords& records, bool compress) const;
    std::optional<Built> serialise(bool compress);
    void commit(const TallyPendingRecords& all, const TallyPendingRecords& chosen, const Built& built);

    QString currentIdentifier(const QString& domain) const;
    std::optional<SVTImprint> storedImprint() const;
    void store(const QString& key, const apache::thrift::TBase& record);
    std::shared_ptr<UserDefaults> defaults() const;
    TallyApp& app() const;
    double now() const;

    Environment environment_;
    mutable std::recursive_mutex mutex_;
    SVTUALogEntry entry_;
};

} // namespace stelvix
