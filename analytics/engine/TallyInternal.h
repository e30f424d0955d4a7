#pragma once

#include "SVANEkv.h"
#include "SVANError.h"
#include "SVANEvent.h"
#include "SVANLaunch.h"
#include "SVANTerminate.h"
#include "TallyLogSource.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>

namespace stelvix {

class TallyCacheWriter;
class TallyEngine;

// The engine's store of pending log records and the owner of a send: it keeps the records in
// memory, saves them to and restores them from the cache file in the Caches folder, starts a
// send, removes what an accepted upload carried and keeps the request statistics and the serial
// number in user defaults. Every list is guarded; safe from any thread.
class TallyInternal : public TallyLogSource {
public:
    // Timed events are keyed by the pair (id, label or primary key).
    using TimedKey = std::pair<QString, QString>;

    explicit TallyInternal(TallyEngine& engine);
    ~TallyInternal() override;

    static TallyInternal& sharedInstance();

    // Records
    void addLaunch(const std::shared_ptr<SVANLaunch>& record);
    void addTerminate(const std::shared_ptr<SVANTerminate>& record);
    void addEvent(const std::shared_ptr<SVANEvent>& record);
    void addEkv(const std::shared_ptr<SVANEkv>& record);
    void addError(const std::shared_ptr<SVANError>& record);
    // Records made while no session runs; moved into the lists by the next launch.
    void addToTmpContainer(const SVANRecord& record);
    void moveTmpContainer();

    QList<std::shared_ptr<SVANLaunch>> launches() const;
    QList<std::shared_ptr<SVANTerminate>> terminates() const;
    QList<std::shared_ptr<SVANEvent>> events() const;
    QList<std::shared_ptr<SVANEkv>> ekv() const;
    QList<std::shared_ptr<SVANError>> errors() const;
    QList<SVANRecord> tmpContainer() const;
    bool hasJob() const;

    // Timed events, newest first per key.
    void beginTimedEvent(const TimedKey& key, const std::shared_ptr<SVANEvent>& record);
    std::shared_ptr<SVANEvent> endTimedEvent(const TimedKey& key);
    void beginTimedEkv(const TimedKey& key, const std::shared_ptr<SVANEkv>& record);
    std::shared_ptr<SVANEkv> endTimedEkv(const TimedKey& key);

    double lastLaunchTime() const;
    void setLastLaunchTime(double seconds);
    QString lastSessionId() const;
    void setLastSessionId(const QString& id);
    QString sessionID() const;
    void setSessionID(const QString& id);
    QString wrapperType() const;
    void setWrapperType(const QString& type);
    QString wrapperVersion() const;
    void setWrapperVersion(const QString& version);
    QString json() const;

    // The send
    void beginPerformJob();
    void commitJob();
    // After an accepted upload: serial number, identities, last post date, sent records.
    void markJobDone();
    void removeSentData();
    void removeEnvelopeData();
    void removeMarkedRecords();
    void removeJSONData();
    void removeInstanceData();
    void clearData();

    // The cache file. It mirrors the store: every change reaches it within a batch interval
    // (writeCacheNow() at once), so a killed process leaves its pending records, the records
    // waiting for a launch, the page views and the open session on disk. Only the first launch
    // of a process reads it; a session that was never closed comes back as its terminate record,
    // ended when it was last seen alive. The file, open session included, stays within
    // TallyEngine::maxCacheBytes(): the oldest events and page views go first, sessions last.
    QString cacheFile() const;
    // The note a crash writes first (see CrashNote); the first launch turns a note whose crash
    // left no record into the crash's error record.
    QString crashNoteFile() const;
    void loadCache();
    bool cacheLoaded() const;
    void scheduleCacheWrite();
    void writeCacheNow();
    // Writes what is asked for and stops the batching thread; later changes write at once.
    void stopCacheWriter();
    // Writes the pending records (or removes the file when there are none), and the envelope.
    void saveCacheAndClean(bool clean);
    void saveCacheFile();
    std::optional<QVariantMap> archiveObjectsWithHeader(bool withHeader) const;
    // Timed events begun before an activation are forgotten by it.
    void removeEventBeginTimes();

    // Statistics in user defaults
    void updateSerialNum(int increment) override;
    void setLastPostDate();
    void incrementRequest(bool success, qint64 usedMs);

    QVariantMap header() const;
    void updateJson();

    // Crash records: the facts of the application's image go into the crash text; without them
    // no record is made. error() files the record, closes the session and waits (bounded) until
    // the cache file has been written.
    void updateErrorSupportInfo(const QVariantMap& info);
    QVariantMap errorSupportInfo() const;
    void error(const QString& crashText);

    // TallyLogSource
    TallyPendingRecords pendingRecords() const override;
    void removeLaunches() override;
    void removeRecord(const std::shared_ptr<SVANBaseEvent>& record) override;
    void setEnvelopeLength(int length) override;

    QString description() const { return QStringLiteral("<TallyInternal: "); }

private:
    void unarchiveObjects(const QVariantMap& body);
    // Answers the id of a session that was never closed, or a null text.
    QString restoreOpenSession(const QVariantMap& session, const QVariantMap& stamp);
    // While a session is open the cache writer stamps it as alive (its id and the time) in a
    // small file of its own, at least every livenessMs.
    QString livenessFile() const;
    QVariantMap readLivenessStamp() const;
    void stampLiveness();
    void restoreCrashNote(const QString& sessionId);
    static QString errorContext(const QString& crashText, const QVariantMap& info);
    QVariantMap openSession() const;
    void writeCacheFile();
    QByteArray cacheBytes() const;
    bool makeRoom(qsizetype excessBytes);
    static qsizetype cutOldestPageViews(SVANTerminate& terminate, qsizetype wantedBytes, qsizetype& freed);

    TallyEngine& engine_;
    mutable std::recursive_mutex mutex_;
    QList<std::shared_ptr<SVANLaunch>> launches_;
    QList<std::shared_ptr<SVANTerminate>> terminates_;
    QList<std::shared_ptr<SVANEvent>> events_;
    QList<std::shared_ptr<SVANEkv>> ekv_;
    QList<std::shared_ptr<SVANError>> errors_;
    QList<SVANRecord> tmpContainer_;
    std::map<TimedKey, QList<std::shared_ptr<SVANEvent>>> eventBeginTimes_;
    std::map<TimedKey, QList<std::shared_ptr<SVANEkv>>> ekvBeginTimes_;
    double lastLaunchTime_ = 0;
    QString lastSessionId_;
    QString sessionID_;
    QString wrapperType_;
    QString wrapperVersion_;
    QString json_;
    QVariantMap errorSupportInfo_;
    std::shared_ptr<SVANError> crashRecord_; // the record of this process's crash
    bool cacheLoaded_ = false;
    std::atomic<bool> livenessFailing_{false};
    std::unique_ptr<TallyCacheWriter> cacheWriter_;
};

} // namespace stelvix
