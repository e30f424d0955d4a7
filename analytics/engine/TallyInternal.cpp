/*
 * Holds the records waiting to be sent, plus a holding container for those filed while no session
 * runs, and mirrors them on disk. Each change schedules the cache writer, which writes the records
 * and the open session as CBOR, trimmed by makeRoom to the engine's byte bound. No write happens
 * until loadCache has run; it restores the records, rebuilds a killed session's terminate record
 * from the cache and the liveness stamp, and turns a crash note into an error. One lock guards all
 * members and is taken again by methods that already hold it.
 */
#include "TallyInternal.h"

#include "SVANRecordCodec.h"
#include "SVANUtil.h"
#include "SVANWorker.h"
#include "StelvixLog.h"
#include "StelvixUncaughtExceptionHandler.h"
#include "TallyApp.h"
#include "TallyCacheWriter.h"
#include "TallyCrash.h"
#include "TallyEngine.h"
#include "TallyEnvelope.h"
#include "TallyJob.h"
#include "TallyPageView.h"
#include "TallySession.h"
#include "TallyThrift.h"

#include <CrashNote.h>
#include <SerialQueue.h>
#include <UserDefaults.h>

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSemaphore>
#include <QSet>

#include <algorithm>

namespace stelvix {

namespace {

// Archives and envelopes smaller than this are treated as holding nothing.
constexpr qsizetype minimumArchiveBytes = 11;
// How long a crash waits for its record to reach the cache file; the crash note stands in for
// it when the wait fails.
constexpr int crashWaitMs = 2000;
// A vendor id equal to this is left out of the header, as is an empty one.
const QString zeroVendorId = QStringLiteral("00000000-0000-0000-0000-000000000000");

// Widens a typed list to the common record type, so that lists of different kinds can be joined
// and sorted together.
template <typename Record>
QList<SVANRecord> generic(const QList<std::shared_ptr<Record>>& list)
{
    return QList<SVANRecord>(list.cbegin(), list.cend());
}

// A missing key gives empty bytes and is skipped; a failed decode leaves the list as it was.
// Decoded records go after those already present.
template <typename Record>
void appendDecoded(QList<std::shared_ptr<Record>>& list, const QVariantMap& body, const char* key)
{
    const QByteArray bytes = body.value(QLatin1String(key)).toByteArray();
    if (bytes.size() < minimumArchiveBytes)
        return;
    if (const auto records = SVANRecordCodec::decodeListOf<Record>(bytes))
        list.append(*records);
}

template <typename Record>
void removeFlagged(QList<std::shared_ptr<Record>>& list)
{
    list.removeIf([](const std::shared_ptr<Record>& record) { return record->sendingFlag(); });
}

// Matches by identity, not by equal content.
template <typename Record>
void removeSame(QList<std::shared_ptr<Record>>& list, const SVANBaseEvent* record)
{
    list.removeIf([record](const std::shared_ptr<Record>& r) { return r.get() == record; });
}

// Begins are prepended, so the first entry is the newest: begin t1, then t2, gives [t2, t1], and
// the end call returns t2. A list left empty is erased, so the map keeps no empty keys.
template <typename Record>
std::shared_ptr<Record> takeNewest(std::map<TallyInternal::TimedKey, QList<std::shared_ptr<Record>>>& map,
                                   const TallyInternal::TimedKey& key)
{
    const auto found = map.find(key);
    if (found == map.end() || found->second.isEmpty())
        return nullptr;
    std::shared_ptr<Record> record = found->second.takeFirst();
    if (found->second.isEmpty())
        map.erase(found);
    return record;
}

} // namespace

// The cache writer gets the write callback with the engine's batch delay, and the liveness
// callback with its interval.
TallyInternal::TallyInternal(TallyEngine& engine)
    : engine_(engine)
    , sessionID_(SVANUtil::sessionId(engine.app().appid()))
    , cacheWriter_(std::make_unique<TallyCacheWriter>([this] { writeCacheFile(); }, engine.cacheBatchMs(), [this] { stampLiveness(); },
                                                      engine.livenessMs()))
{
}

TallyInternal::~TallyInternal() = default;

TallyInternal& TallyInternal::sharedInstance()
{
    return TallyEngine::shared().store();
}

void TallyInternal::addLaunch(const std::shared_ptr<SVANLaunch>& record)
{
    std::lock_guard lock(mutex_);
    // Each add appends under the lock and only schedules a write, so bursts of records share one
    // file write.
    launches_.append(record);
    scheduleCacheWrite();
}

void TallyInternal::addTerminate(const std::shared_ptr<SVANTerminate>& record)
{
    std::lock_guard lock(mutex_);
    terminates_.append(record);
    scheduleCacheWrite();
}

void TallyInternal::addEvent(const std::shared_ptr<SVANEvent>& record)
{
    std::lock_guard lock(mutex_);
    events_.append(record);
    scheduleCacheWrite();
}

void TallyInternal::addEkv(const std::shared_ptr<SVANEkv>& record)
{
    std::lock_guard lock(mutex_);
    ekv_.append(record);
    scheduleCacheWrite();
}

void TallyInternal::addError(const std::shared_ptr<SVANError>& record)
{
    std::lock_guard lock(mutex_);
    errors_.append(record);
    scheduleCacheWrite();
}

void TallyInternal::addToTmpContainer(const SVANRecord& record)
{
    std::lock_guard lock(mutex_);
    tmpContainer_.append(record);
    scheduleCacheWrite();
}

// Only events and key-value events join the pending lists; any other kind is cleared with the
// container.
void TallyInternal::moveTmpContainer()
{
    std::lock_guard lock(mutex_);
    for (const SVANRecord& record : std::as_const(tmpContainer_)) {
        if (auto event = std::dynamic_pointer_cast<SVANEvent>(record))
            events_.append(event);
        else if (auto ekv = std::dynamic_pointer_cast<SVANEkv>(record))
            ekv_.append(ekv);
    }
    tmpContainer_.clear();
    scheduleCacheWrite();
}

QList<std::shared_ptr<SVANLaunch>> TallyInternal::launches() const
{
    std::lock_guard lock(mutex_);
    return launches_;
}

QList<std::shared_ptr<SVANTerminate>> TallyInternal::terminates() const
{
    std::lock_guard lock(mutex_);
    return terminates_;
}

QList<std::shared_ptr<SVANEvent>> TallyInternal::events() const
{
    std::lock_guard lock(mutex_);
    return events_;
}

QList<std::shared_ptr<SVANEkv>> TallyInternal::ekv() const
{
    std::lock_guard lock(mutex_);
    return ekv_;
}

QList<std::shared_ptr<SVANError>> TallyInternal::errors() const
{
    std::lock_guard lock(mutex_);
    return errors_;
}

QList<SVANRecord> TallyInternal::tmpContainer() const
{
    std::lock_guard lock(mutex_);
    return tmpContainer_;
}

bool TallyInternal::hasJob() const
{
    std::lock_guard lock(mutex_);
    // The holding container does not count, since its records wait for a launch.
    return !launches_.isEmpty() || !terminates_.isEmpty() || !events_.isEmpty() || !ekv_.isEmpty() || !errors_.isEmpty();
}

void TallyInternal::beginTimedEvent(const TimedKey& key, const std::shared_ptr<SVANEvent>& record)
{
    std::lock_guard lock(mutex_);
    eventBeginTimes_[key].prepend(record);
}

std::shared_ptr<SVANEvent> TallyInternal::endTimedEvent(const TimedKey& key)
{
    std::lock_guard lock(mutex_);
    return takeNewest(eventBeginTimes_, key);
}

void TallyInternal::beginTimedEkv(const TimedKey& key, const std::shared_ptr<SVANEkv>& record)
{
    std::lock_guard lock(mutex_);
    ekvBeginTimes_[key].prepend(record);
}

std::shared_ptr<SVANEkv> TallyInternal::endTimedEkv(const TimedKey& key)
{
    std::lock_guard lock(mutex_);
    return takeNewest(ekvBeginTimes_, key);
}

double TallyInternal::lastLaunchTime() const
{
    std::lock_guard lock(mutex_);
    return lastLaunchTime_;
}

void TallyInternal::setLastLaunchTime(double seconds)
{
    std::lock_guard lock(mutex_);
    lastLaunchTime_ = seconds;
}

QString TallyInternal::lastSessionId() const
{
    std::lock_guard lock(mutex_);
    return lastSessionId_;
}

void TallyInternal::setLastSessionId(const QString& id)
{
    std::lock_guard lock(mutex_);
    lastSessionId_ = id;
}

QString TallyInternal::sessionID() const
{
    std::lock_guard lock(mutex_);
    return sessionID_;
}

void TallyInternal::setSessionID(const QString& id)
{
    std::lock_guard lock(mutex_);
    sessionID_ = id;
}

QString TallyInternal::wrapperType() const
{
    std::lock_guard lock(mutex_);
    return wrapperType_;
}

void TallyInternal::setWrapperType(const QString& type)
{
    std::lock_guard lock(mutex_);
    wrapperType_ = type;
}

QString TallyInternal::wrapperVersion() const
{
    std::lock_guard lock(mutex_);
    return wrapperVersion_;
}

void TallyInternal::setWrapperVersion(const QString& version)
{
    std::lock_guard lock(mutex_);
    wrapperVersion_ = version;
}

QString TallyInternal::json() const
{
    std::lock_guard lock(mutex_);
    return json_;
}

// The send

void TallyInternal::beginPerformJob()
{
    // Only one job runs at a time; a job with nothing pending releases the flag at once.
    if (!engine_.job().tryBeginJob())
        return;
    if (hasJob())
        commitJob();
    else
        engine_.job().setJobRunning(false);
}

void TallyInternal::commitJob()
{
    // Every early return clears the running flag, so the next beginPerformJob can start again.
    if (engine_.isStopping()) {
        engine_.job().setJobRunning(false);
        return;
    }
    // The JSON text serves only the debug log.
    if (engine_.app().logEnabled())
        updateJson();
    const std::optional<QByteArray> body = engine_.envelope().loadEnvelopeData();
    if (!body || body->size() < minimumArchiveBytes) {
        engine_.job().setJobRunning(false);
        return;
    }
    debugLog(QStringLiteral("(Request  Applog) content=%1").arg(json()));
    // The task holds the worker by shared pointer, so the worker lives until main() returns.
    auto worker = std::make_shared<SVANWorker>(engine_, *body, engine_.envelope().isResending());
    engine_.sendQueue().async([worker] { worker->main(); });
}

void TallyInternal::markJobDone()
{
    // The serial number, id tracking and post date are updated before the sent records leave.
    updateSerialNum(1);
    engine_.thrift().saveIdTracking();
    setLastPostDate();
    removeSentData();
}

void TallyInternal::removeSentData()
{
    // The records leave the cache file before the envelope that carried them is deleted: a
    // process ending in between posts that same envelope again (same GUID, which the service
    // can recognise), never its records in a new one.
    removeMarkedRecords();
    writeCacheNow();
    removeEnvelopeData();
    removeJSONData();
}

void TallyInternal::removeEnvelopeData()
{
    engine_.envelope().removeEnvelopeData();
}

void TallyInternal::removeMarkedRecords()
{
    std::lock_guard lock(mutex_);
    removeFlagged(launches_);
    removeFlagged(terminates_);
    removeFlagged(events_);
    removeFlagged(ekv_);
    removeFlagged(errors_);
    scheduleCacheWrite();
}

void TallyInternal::removeJSONData()
{
    std::lock_guard lock(mutex_);
    json_.clear();
}

// Timed events still open are dropped; open timed key-value events and the holding container stay.
void TallyInternal::removeInstanceData()
{
    std::lock_guard lock(mutex_);
    launches_.clear();
    terminates_.clear();
    events_.clear();
    errors_.clear();
    ekv_.clear();
    eventBeginTimes_.clear();
    scheduleCacheWrite();
}

void TallyInternal::clearData()
{
    removeJSONData();
    // While a job runs, the records stay, so markJobDone can still remove the ones flagged as
    // sent.
    if (!engine_.job().jobRunning())
        removeInstanceData();
}

// The cache file

QString TallyInternal::cacheFile() const
{
    // A hidden file named after the package; its content is CBOR.
    return QDir(engine_.cachesPath()).filePath(QStringLiteral(".%1_stelvixCache.plist").arg(SVANUtil::appPackageNameString()));
}

void TallyInternal::loadCache()
{
    QFile file(cacheFile());
    QVariantMap cache;
    // A missing or unreadable file, or content that is not a map, counts as an empty cache.
    if (file.open(QIODevice::ReadOnly)) {
        const QCborValue value = QCborValue::fromCbor(file.readAll());
        if (value.isMap())
            cache = value.toMap().toVariantMap();
        file.close();
    }
    // Read before this process stamps a session of its own.
    const QVariantMap stamp = readLivenessStamp();
    {
        std::lock_guard lock(mutex_);
        // Set before the restore steps, so the writes scheduled by addTerminate and addError are
        // not skipped.
        cacheLoaded_ = true;
    }
    const QVariantMap body = cache.value(QStringLiteral("body")).toMap();
    if (!body.isEmpty())
        unarchiveObjects(body);
    const QString killedSession = restoreOpenSession(cache.value(QStringLiteral("session")).toMap(), stamp);
    restoreCrashNote(killedSession);
    // The file keeps what it held until this write replaces it with the store's records: a
    // process killed in between finds them again, and a restored session is restored once.
    writeCacheNow();
    // The note goes only now, after the error made from it is in the cache file.
    CrashNote::discard(crashNoteFile());
}

QString TallyInternal::crashNoteFile() const
{
    return QDir(engine_.cachesPath()).filePath(QStringLiteral(".%1_stelvixCrash.note").arg(SVANUtil::appPackageNameString()));
}

// A note is left only when the crash's own record did not reach the cache file.
void TallyInternal::restoreCrashNote(const QString& sessionId)
{
    const std::optional<CrashNote::Content> note = CrashNote::read(crashNoteFile());
    if (!note)
        return;
    QVariantMap info;
    for (auto it = note->facts.cbegin(); it != note->facts.cend(); ++it)
        info.insert(it.key(), it.value());
    // As for cached errors: only the application version that crashed reports it.
    if (info.take(QStringLiteral("app_version")).toString().compare(SVANUtil::appVersionString(), Qt::CaseInsensitive) != 0)
        return;
    // A nonzero signal gives a reason named from the signal; otherwise the recorded reason is
    // used.
    const QString reason = note->signal != 0 ? StelvixUncaughtExceptionHandler::signalReason(note->signal) : note->reason;
    QStringList stack;
    // Frames are printed in hex, for example 0x1a2b as "[0x1a2b]".
    for (const quintptr frame : note->frames)
        stack << QStringLiteral("[0x%1]").arg(frame, 0, 16);
    // The error goes to the killed session when there was one, or else to the current session.
    auto record = std::make_shared<SVANError>(sessionId.isEmpty() ? sessionID() : sessionId, double(note->time));
    record->setContext(errorContext(TallyCrash::crashText(reason, QVariant(), stack), info));
    addError(record);
}

bool TallyInternal::cacheLoaded() const
{
    std::lock_guard lock(mutex_);
    return cacheLoaded_;
}

void TallyInternal::unarchiveObjects(const QVariantMap& body)
{
    std::lock_guard lock(mutex_);
    appendDecoded(launches_, body, "launch");
    appendDecoded(terminates_, body, "terminate");
    appendDecoded(events_, body, "event");
    appendDecoded(ekv_, body, "ekv");
    // Errors (crash reports) are kept only for the application version that made them.
    const QString crashedVersion = engine_.defaults()->stringForKey(QStringLiteral("SVAppVersion"));
    // With no stored version, all errors are cleared; the version comparison ignores case.
    if (crashedVersion.isNull())
        errors_.clear();
    else if (crashedVersion.compare(SVANUtil::appVersionString(), Qt::CaseInsensitive) == 0)
        appendDecoded(errors_, body, "error");
}

// The open session of the process that wrote the file: its page views not yet in a terminate
// record and, when it was active, its identity and times. A process that ended normally closed
// it; one that was killed did not, and its terminate record is made here from what it wrote. It
// ended when it was last seen alive: at its last cache write or its last liveness stamp.
QString TallyInternal::restoreOpenSession(const QVariantMap& session, const QVariantMap& stamp)
{
    if (session.isEmpty())
        return {};
    QList<SVANTerminate::PageView> pageViews;
    for (const QVariant& item : session.value(QStringLiteral("page_views")).toList()) {
        const QVariantMap view = item.toMap();
        const QString name = view.value(QStringLiteral("name")).toString();
        const qint64 seconds = view.value(QStringLiteral("seconds")).toLongLong();
        // Views with an empty name or under one second are dropped.
        if (!name.isEmpty() && seconds >= 1)
            pageViews.append({name, seconds});
    }
    const QString sessionId = session.value(QStringLiteral("session_id")).toString();
    // An inactive session, or one without an id, only hands its page views back to the tracker; no
    // terminate is made.
    if (!session.value(QStringLiteral("active")).toBool() || sessionId.isEmpty()) {
        engine_.pageViews().restorePageViews(pageViews);
        return {};
    }
    const double launched = session.value(QStringLiteral("launch_ts")).toDouble();
    double seen = session.value(QStringLiteral("seen_ts")).toDouble();
    // The stamp counts only when it belongs to the same session. Example: launch 1000, cached
    // 1060, stamp 1090 gives a length of 90 s, ending at 1090.
    if (stamp.value(QStringLiteral("session_id")).toString() == sessionId)
        seen = std::max(seen, stamp.value(QStringLiteral("seen_ts")).toDouble());
    // A clock gone backwards gives a length of 0, not a negative one.
    auto record = std::make_shared<SVANTerminate>(sessionId, TallySession::sessionSeconds(std::max(0.0, seen - launched)), seen);
    record->setPageViews(pageViews);
    addTerminate(record);
    return sessionId;
}

QVariantMap TallyInternal::openSession() const
{
    QVariantList pageViews;
    for (const SVANTerminate::PageView& view : engine_.pageViews().pageViews())
        pageViews.append(QVariantMap{{QStringLiteral("name"), view.name}, {QStringLiteral("seconds"), view.seconds}});
    const TallySession& session = engine_.session();
    // Called with the lock held, since sessionID_ and lastLaunchTime_ are read directly.
    const bool active = session.launchHasBegan() && !session.appInBackGround();
    // An empty map means the cache gets no "session" key.
    if (!active && pageViews.isEmpty())
        return {};
    QVariantMap open{{QStringLiteral("active"), active}, {QStringLiteral("page_views"), pageViews}};
    if (active) {
        open.insert(QStringLiteral("session_id"), sessionID_);
        open.insert(QStringLiteral("launch_ts"), lastLaunchTime_);
        open.insert(QStringLiteral("seen_ts"), engine_.now());
    }
    return open;
}

QString TallyInternal::livenessFile() const
{
    return QDir(engine_.cachesPath()).filePath(QStringLiteral(".%1_stelvixAlive").arg(SVANUtil::appPackageNameString()));
}

QVariantMap TallyInternal::readLivenessStamp() const
{
    QFile file(livenessFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QCborValue value = QCborValue::fromCbor(file.readAll());
    return value.isMap() ? value.toMap().toVariantMap() : QVariantMap();
}

// Runs on the cache writer when it has written nothing for a while. A few bytes rewritten in
// place, without a sync: a killed process's writes still reach the disk, and a stamp lost to a
// power cut leaves the session ending at its last cache write.
void TallyInternal::stampLiveness()
{
    QByteArray bytes;
    {
        std::lock_guard lock(mutex_);
        // Stamps are written only after loading, and only for a launched session in the
        // foreground.
        if (!cacheLoaded_ || !engine_.session().launchHasBegan() || engine_.session().appInBackGround())
            return;
        bytes = QCborValue(QCborMap{{QStringLiteral("session_id"), sessionID_}, {QStringLiteral("seen_ts"), engine_.now()}}).toCbor();
    }
    QDir().mkpath(engine_.cachesPath());
    QFile file(livenessFile());
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    // Told once while it fails (a read-only home fails every time), again after it worked.
    if (!written && !livenessFailing_.exchange(true))
        qWarning().noquote() << QStringLiteral("Stelvix: the liveness stamp could not be written: %1").arg(file.errorString());
    if (written)
        livenessFailing_ = false;
}

void TallyInternal::scheduleCacheWrite()
{
    cacheWriter_->schedule();
}

void TallyInternal::writeCacheNow()
{
    cacheWriter_->writeNow();
}

void TallyInternal::stopCacheWriter()
{
    cacheWriter_->stop();
}

// Runs on the cache writer (one write at a time).
void TallyInternal::writeCacheFile()
{
    QByteArray bytes;
    bool carriesCrash = false;
    {
        std::lock_guard lock(mutex_);
        // Before the first launch has read the file, it holds what earlier processes left.
        if (!cacheLoaded_)
            return;
        // This is computed under the same lock as the bytes, so it matches what is written.
        carriesCrash = crashRecord_ && errors_.contains(crashRecord_);
        bytes = cacheBytes();
        // The open session counts within the bound: the records make room for it.
        while (bytes.size() > engine_.maxCacheBytes() && makeRoom(bytes.size() - engine_.maxCacheBytes()))
            bytes = cacheBytes();
    }
    if (bytes.isEmpty()) {
        // With nothing pending and no open session, the file is removed rather than left stale.
        QFile::remove(cacheFile());
        return;
    }
    QDir().mkpath(engine_.cachesPath());
    QSaveFile file(cacheFile());
    // QSaveFile replaces the file only on commit, so a failed write leaves the old file whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qWarning().noquote() << QStringLiteral("Stelvix: the log cache could not be written: %1").arg(file.errorString());
        return;
    }
    // The crash's own record is on disk: its note would make a second one.
    if (carriesCrash)
        CrashNote::clear();
}

// The cache file's content: the pending records and the open session; empty when there is neither.
QByteArray TallyInternal::cacheBytes() const
{
    std::lock_guard lock(mutex_);
    QVariantMap cache = archiveObjectsWithHeader(false).value_or(QVariantMap());
    if (const QVariantMap open = openSession(); !open.isEmpty())
        cache.insert(QStringLiteral("session"), open);
    return cache.isEmpty() ? QByteArray() : QCborValue::fromVariant(cache).toCbor();
}

namespace {

qsizetype cachedBytes(const SVANBaseEvent& record)
{
    // This is the size of the record encoded alone, an estimate of its share of the file; the
    // caller's loop checks the real total again.
    return QCborValue(SVANRecordCodec::encode(record)).toCbor().size();
}

QList<SVANRecord> oldestFirst(QList<SVANRecord> records)
{
    // Stable, so records with equal times keep their list order.
    std::stable_sort(records.begin(), records.end(), [](const SVANRecord& a, const SVANRecord& b) { return a->ts() < b->ts(); });
    return records;
}

} // namespace

// Leaves out a session's oldest page views until about wantedBytes are freed (added to freed);
// answers how many.
qsizetype TallyInternal::cutOldestPageViews(SVANTerminate& terminate, qsizetype wantedBytes, qsizetype& freed)
{
    QList<SVANTerminate::PageView> views = terminate.pageViews();
    qsizetype cut = 0;
    qsizetype cutBytes = 0;
    // The loop stops once enough is cut. Example: wanted 30, with views of 12 bytes each, cuts
    // three (24 is still short, 36 is enough).
    while (cut < views.size() && cutBytes < wantedBytes) {
        const SVANTerminate::PageView& view = views.at(cut++);
        cutBytes += QCborValue(QCborArray{view.name, view.seconds}).toCbor().size();
    }
    if (cut > 0)
        terminate.setPageViews(views.mid(cut));
    freed += cutBytes;
    return cut;
}

// Frees about excessBytes of the cache, oldest first, and answers whether anything was freed.
// Sessions go last: first the oldest events go and the oldest sessions lose their oldest page
// views (the sessions stay, with their lengths); only when sessions and crash reports alone pass
// the bound do the oldest of them go.
bool TallyInternal::makeRoom(qsizetype excessBytes)
{
    std::lock_guard lock(mutex_);
    QSet<const SVANBaseEvent*> dropped;
    qsizetype freed = 0;
    int cutSessions = 0;
    qsizetype leftOutPages = 0;
    // Terminate records only lose page views in this pass. Records from the holding container can
    // be dropped here too.
    const QList<SVANRecord> details = oldestFirst(generic(events_) + generic(ekv_) + tmpContainer_ + generic(terminates_));
    for (const SVANRecord& record : details) {
        if (freed >= excessBytes)
            break;
        if (auto terminate = std::dynamic_pointer_cast<SVANTerminate>(record)) {
            const qsizetype cut = cutOldestPageViews(*terminate, excessBytes - freed, freed);
            leftOutPages += cut;
            cutSessions += cut > 0 ? 1 : 0;
        } else {
            freed += cachedBytes(*record);
            dropped.insert(record.get());
        }
    }
    // A terminate trimmed above can still be dropped here when the bound is still passed.
    const QList<SVANRecord> sessions = oldestFirst(generic(launches_) + generic(terminates_) + generic(errors_));
    for (const SVANRecord& record : sessions) {
        if (freed >= excessBytes)
            break;
        freed += cachedBytes(*record);
        dropped.insert(record.get());
    }
    // Drops are collected by pointer and removed from every list at once, since one record can be
    // in a merged list.
    const auto isDropped = [&dropped](const auto& record) { return dropped.contains(record.get()); };
    launches_.removeIf(isDropped);
    terminates_.removeIf(isDropped);
    events_.removeIf(isDropped);
    errors_.removeIf(isDropped);
    ekv_.removeIf(isDropped);
    tmpContainer_.removeIf(isDropped);
    if (cutSessions > 0)
        qWarning().noquote() << QStringLiteral("Stelvix: the log cache reached its bound of %1 bytes: %2 page views of the %3 oldest sessions were left out")
                                    .arg(engine_.maxCacheBytes())
                                    .arg(leftOutPages)
                                    .arg(cutSessions);
    if (!dropped.isEmpty())
        qWarning().noquote() << QStringLiteral("Stelvix: the log cache reached its bound of %1 bytes: the %2 oldest records were dropped")
                                    .arg(engine_.maxCacheBytes())
                                    .arg(dropped.size());
    // A false result ends the caller's loop, even above the bound.
    return freed > 0;
}

void TallyInternal::saveCacheAndClean(bool clean)
{
    // Records filed while no session ran are pending too: they are saved with the rest.
    moveTmpContainer();
    saveCacheFile();
    if (clean)
        removeJSONData();
}

void TallyInternal::saveCacheFile()
{
    // The envelope file is saved before the cache is written at once, without waiting for the
    // batch delay.
    engine_.envelope().saveEnvelopeFile();
    writeCacheNow();
}

void TallyInternal::removeEventBeginTimes()
{
    std::lock_guard lock(mutex_);
    eventBeginTimes_.clear();
}

std::optional<QVariantMap> TallyInternal::archiveObjectsWithHeader(bool withHeader) const
{
    std::lock_guard lock(mutex_);
    QVariantMap body;
    const auto archive = [&body](const char* key, const QList<SVANRecord>& list) {
        if (!list.isEmpty())
            body.insert(QLatin1String(key), SVANRecordCodec::encodeList(list));
    };
    // Records waiting for a launch are written as the lists they will join.
    QList<SVANRecord> waitingEvents;
    QList<SVANRecord> waitingEkv;
    // Records waiting in the holding container are sorted by type into the event and key-value
    // lists; other kinds are not written.
    for (const SVANRecord& record : tmpContainer_) {
        if (std::dynamic_pointer_cast<SVANEvent>(record))
            waitingEvents.append(record);
        else if (std::dynamic_pointer_cast<SVANEkv>(record))
            waitingEkv.append(record);
    }
    archive("launch", generic(launches_));
    archive("terminate", generic(terminates_));
    archive("event", generic(events_) + waitingEvents);
    archive("error", generic(errors_));
    archive("ekv", generic(ekv_) + waitingEkv);
    // Nothing pending gives no archive rather than an empty body; the cache file takes it without
    // a header.
    if (body.isEmpty())
        return std::nullopt;
    QVariantMap archived{{QStringLiteral("body"), body}};
    if (withHeader)
        archived.insert(QStringLiteral("header"), header());
    return archived;
}

// Statistics

void TallyInternal::updateSerialNum(int increment)
{
    const std::shared_ptr<UserDefaults> defaults = engine_.defaults();
    // The stored count is read, raised and saved as a 32-bit value, then flushed to disk.
    defaults->setObject(QStringLiteral("svSerialNum"), qint32(defaults->integerForKey(QStringLiteral("svSerialNum")) + increment));
    defaults->synchronize();
}

void TallyInternal::setLastPostDate()
{
    const double now = engine_.now();
    const std::shared_ptr<UserDefaults> defaults = engine_.defaults();
    // The post time is stored both as a date string and as seconds.
    defaults->setObject(QStringLiteral("lastPostDate"), engine_.dateString(now));
    defaults->setObject(QStringLiteral("lastPostInterval"), now);
    defaults->synchronize();
}

void TallyInternal::incrementRequest(bool success, qint64 usedMs)
{
    const std::shared_ptr<UserDefaults> defaults = engine_.defaults();
    const QString key = success ? QStringLiteral("svSuccessfulRequests") : QStringLiteral("svFailedRequests");
    defaults->setObject(key, defaults->integerForKey(key) + 1);
    // A duration of 0 ms leaves the last recorded duration unchanged.
    if (usedMs >= 1)
        defaults->setObject(QStringLiteral("svLastRequestSpentMS"), usedMs);
    defaults->synchronize();
}

QVariantMap TallyInternal::header() const
{
    TallyApp& app = engine_.app();
    QVariantMap header{
        {QStringLiteral("appkey"), app.appid()},
        {QStringLiteral("channel"), app.channel()},
        {QStringLiteral("sdk_type"), SVANUtil::sdkTypeString()},
        {QStringLiteral("os"), SVANUtil::osString()},
        {QStringLiteral("os_version"), SVANUtil::osVersionString()},
        {QStringLiteral("sdk_version"), SVANUtil::sdkVersionString()},
        {QStringLiteral("app_version"), SVANUtil::appVersionString()},
        {QStringLiteral("sv"), SVANUtil::appShortVersionString()},
        {QStringLiteral("device_model"), SVANUtil::deviceModelString()},
        {QStringLiteral("mc"), SVANUtil::deviceMacAddressString()},
        {QStringLiteral("device_id"), SVANUtil::openUDIDString()},
        {QStringLiteral("resolution"), SVANUtil::resolutionString()},
        {QStringLiteral("access"), engine_.accessString()},
        {QStringLiteral("carrier"), SVANUtil::carrierString()},
        {QStringLiteral("country"), SVANUtil::countryString()},
        {QStringLiteral("timezone"), SVANUtil::timezoneString()},
        {QStringLiteral("language"), SVANUtil::languageString()},
        {QStringLiteral("package_name"), SVANUtil::appPackageNameString()},
        {QStringLiteral("display_name"), SVANUtil::appDisplayNameString()},
    };
    if (const QString idfa = SVANUtil::idfa(); !idfa.isEmpty())
        header.insert(QStringLiteral("idfa"), idfa);
    if (const QString idfv = SVANUtil::idfv(); !idfv.isEmpty() && idfv != zeroVendorId)
        header.insert(QStringLiteral("idfv"), idfv);
    if (const QString type = wrapperType(); !type.isEmpty())
        header.insert(QStringLiteral("wrapper_type"), type);
    if (const QString version = wrapperVersion(); !version.isEmpty())
        header.insert(QStringLiteral("wrapper_version"), version);
    return header;
}

void TallyInternal::updateJson()
{
    if (!engine_.app().logEnabled())
        return;
    // Errors are listed with the current session id added; launches are read apart from the other
    // pending records.
    const QString currentSession = sessionID();
    QVariantMap body;
    const auto listOf = [](const auto& records, const QString& session = QString()) {
        QVariantList list;
        for (const auto& record : records) {
            QVariantMap attributes = record->attributes();
            if (!session.isNull())
                attributes.insert(QStringLiteral("session_id"), session);
            list.append(attributes);
        }
        return list;
    };
    // Records of the one type are grouped by session into one map, wrapped in a list: two ekv in
    // S1 and one in S2 give [{S1: [a, b], S2: [c]}].
    const auto grouped = [](const QList<std::shared_ptr<SVANEkv>>& records, const QString& type) {
        QVariantMap bySession;
        for (const auto& record : records) {
            if (record->type() != type)
                continue;
            QVariantList list = bySession.value(record->session_id()).toList();
            list.append(record->attributes());
            bySession.insert(record->session_id(), list);
        }
        return bySession;
    };
    const TallyPendingRecords pending = pendingRecords();
    if (const auto list = launches(); !list.isEmpty())
        body.insert(QStringLiteral("launch"), listOf(list));
    if (!pending.terminates.isEmpty())
        body.insert(QStringLiteral("terminate"), listOf(pending.terminates));
    if (!pending.events.isEmpty())
        body.insert(QStringLiteral("event"), listOf(pending.events));
    if (!pending.errors.isEmpty())
        body.insert(QStringLiteral("error"), listOf(pending.errors, currentSession));
    if (const QVariantMap ekv = grouped(pending.ekv, QStringLiteral("ekv")); !ekv.isEmpty())
        body.insert(QStringLiteral("ekv"), QVariantList{ekv});
    if (const QVariantMap gkv = grouped(pending.ekv, QStringLiteral("gkv")); !gkv.isEmpty())
        body.insert(QStringLiteral("gkv"), QVariantList{gkv});
    if (body.isEmpty())
        return;
    const QString text = SVANUtil::JSONFragment(QVariantMap{{QStringLiteral("header"), header()}, {QStringLiteral("body"), body}});
    // The lock is taken only for the assignment; the text is built from copies made under it.
    std::lock_guard lock(mutex_);
    json_ = text;
}

// Crash records

void TallyInternal::updateErrorSupportInfo(const QVariantMap& info)
{
    std::lock_guard lock(mutex_);
    errorSupportInfo_ = info;
}

QVariantMap TallyInternal::errorSupportInfo() const
{
    std::lock_guard lock(mutex_);
    return errorSupportInfo_;
}

QString TallyInternal::errorContext(const QString& crashText, const QVariantMap& info)
{
    const auto fact = [&info](const char* key) {
        const QVariant value = info.value(QLatin1String(key));
        // A missing fact prints as "(null)", so the context always has all five lines.
        return value.isValid() ? value.toString() : QStringLiteral("(null)");
    };
    return QStringLiteral("%1\n\ndSYM UUID: %2\nCPU Type: %3\nSlide Address: %4\nBinary Image: %5\nBase Address: %6\n")
        .arg(crashText, fact("binary_uuid"), fact("cpu_arch"), fact("slide_address"), fact("image_name"), fact("image_base_address"));
}

void TallyInternal::error(const QString& crashText)
{
    if (crashText.isNull())
        return;
    const QVariantMap info = errorSupportInfo();
    // Without binary image facts no error record is made.
    if (info.isEmpty()) {
        debugLog(QStringLiteral("Read binary image info failed!"));
        return;
    }
    const QString context = errorContext(crashText, info);
    auto record = std::make_shared<SVANError>(sessionID(), engine_.now());
    record->setContext(context);
    debugLog(context);
    {
        std::lock_guard lock(mutex_);
        // writeCacheFile uses this to clear the crash note once this record is on disk.
        crashRecord_ = record;
    }
    addError(record);
    engine_.app().setAppCrashed(true);
    engine_.session().stopSession();
    // The process ends after this: wait, briefly, until the terminate record and the cache are
    // written. The crashed thread may hold what that needs (the store's lock, the executor
    // itself); then the crash note stays for the next start.
    auto done = std::make_shared<QSemaphore>();
    // The release is queued behind the work already on the serial executor. A shared semaphore
    // keeps a release that comes after the timeout away from freed memory.
    engine_.executor().async([done] { done->release(); });
    // The wait is bounded by the smaller of crashWaitMs and the engine's terminate wait.
    if (!done->tryAcquire(1, std::min(crashWaitMs, engine_.terminateWaitMs())))
        qWarning().noquote() << "Stelvix: the crash record was not written before the end of the process; the crash note keeps it";
}

// TallyLogSource

TallyPendingRecords TallyInternal::pendingRecords() const
{
    std::lock_guard lock(mutex_);
    // Launches are not included; they are read and removed on their own.
    return {terminates_, events_, errors_, ekv_};
}

void TallyInternal::removeLaunches()
{
    std::lock_guard lock(mutex_);
    launches_.clear();
    scheduleCacheWrite();
}

void TallyInternal::removeRecord(const std::shared_ptr<SVANBaseEvent>& record)
{
    std::lock_guard lock(mutex_);
    // Matches by identity; launches and the holding container are not searched.
    removeSame(terminates_, record.get());
    removeSame(events_, record.get());
    removeSame(errors_, record.get());
    removeSame(ekv_, record.get());
    scheduleCacheWrite();
}

void TallyInternal::setEnvelopeLength(int length)
{
    engine_.envelope().setLength(length);
}

} // namespace stelvix
