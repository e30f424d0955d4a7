/*
 * Builds the upload entry from the pending records, stores the identity and imprint state in the
 * user defaults, and trims an entry that is too large. The fixed parts (device, app, misc,
 * activation, identity tracking) live in entry_ from construction on; each serialise copies
 * entry_, adds statistics, sessions, messages and the imprint, then tests the size limits. When
 * everything does not fit, a binary search over the records sorted by age finds the largest oldest
 * prefix that does. commit then flags the chosen records, replaces entry_ with the built record
 * and reports the launches consumed and the entry length to the source.
 */
#include "TallyThrift.h"

#include "SVANEkv.h"
#include "SVANError.h"
#include "SVANEvent.h"
#include "SVANProtocolData.h"
#include "SVANTerminate.h"
#include "SVANUtil.h"
#include "SVTDescription.h"
#include "StelvixLog.h"
#include "TallyApp.h"
#include "TallyEngine.h"
#include "ThriftCodec.h"

#include <UserDefaults.h>

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <limits>

namespace stelvix {

namespace {

const QString idTrackingKey = QStringLiteral("svIDTracking");
const QString imprintKey = QStringLiteral("svImprint");
const QString activateMsgKey = QStringLiteral("svActivateMsg");
const QString zeroVendorId = QStringLiteral("00000000-0000-0000-0000-000000000000");
// A domain whose stored version counter is above this is skipped by buildIdTracking: its changes
// get no journal and its snapshot is left as stored.
constexpr qint64 maxVersionChanges = 19;

std::string utf8(const QString& text)
{
    // toStdString yields UTF-8 bytes, which is the form every Thrift string field here carries.
    return text.toStdString();
}

int32_t clampedInt32(qint64 value)
{
    // Values outside the 32-bit range saturate instead of wrapping: 5,000,000,000 becomes
    // 2,147,483,647 and -5,000,000,000 becomes -2,147,483,648.
    return int32_t(std::clamp<qint64>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Appends a record to the message list: events join the last message of their session.
SVTInstantMsg& messageForSession(std::vector<SVTInstantMsg>& messages, const QString& sessionId)
{
    // The search runs from the back, so a record joins the most recent message with its session
    // id. That includes a message made for an error, whose events list is then created.
    const std::string id = utf8(sessionId);
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->__isset.id && it->id == id) {
            if (!it->__isset.events)
                it->__set_events({});
            return *it;
        }
    }
    // No message has this id yet, so a new one goes at the end with an empty events list for the
    // caller to append to.
    SVTInstantMsg message;
    message.__set_id(id);
    message.__set_events({});
    messages.push_back(message);
    return messages.back();
}

SVTPropertyValue propertyValue(const QVariant& value)
{
    SVTPropertyValue property;
    // Strings go to string_value; every numeric and boolean type goes to long_value, so a bool
    // gives 0 or 1. Any other type leaves both fields unset and the property carries only its key.
    switch (value.typeId()) {
    case QMetaType::QString:
        property.__set_string_value(utf8(value.toString()));
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        property.__set_long_value(value.toLongLong());
        break;
    default:
        break;
    }
    return property;
}

SVTEvent eventFrom(const SVANEvent& record)
{
    // The label travels as one property whose key is the event id itself, not as a field of its
    // own.
    SVTPropertyValue label;
    label.__set_string_value(utf8(record.label()));
    SVTEvent event;
    event.__set_name(utf8(record.event_id()));
    event.__set_properties({{utf8(record.event_id()), label}});
    event.__set_duration(record.du());
    // acc is clamped to 32 bits because the schema field is an int32.
    event.__set_acc(clampedInt32(record.acc()));
    event.__set_ts(SVANUtil::milliseconds(record.ts()));
    return event;
}

SVTEvent eventFrom(const SVANEkv& record)
{
    std::map<std::string, SVTPropertyValue> properties;
    const QVariantMap values = record.values();
    // QVariantMap keys are unique, so each value maps to exactly one property.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        properties[utf8(it.key())] = propertyValue(it.value());
    SVTEvent event;
    event.__set_name(utf8(record.id()));
    event.__set_properties(properties);
    event.__set_duration(record.du());
    event.__set_ts(SVANUtil::milliseconds(record.ts()));
    return event;
}

// Every pending record with its time, oldest first.
QList<SVANRecord> byAge(const TallyPendingRecords& records)
{
    // The lists are concatenated as terminates, events, errors, then ekv. The stable sort keeps
    // that order among records with the same timestamp, so the result is deterministic.
    QList<SVANRecord> all;
    all.append(QList<SVANRecord>(records.terminates.cbegin(), records.terminates.cend()));
    all.append(QList<SVANRecord>(records.events.cbegin(), records.events.cend()));
    all.append(QList<SVANRecord>(records.errors.cbegin(), records.errors.cend()));
    all.append(QList<SVANRecord>(records.ekv.cbegin(), records.ekv.cend()));
    std::stable_sort(all.begin(), all.end(), [](const SVANRecord& a, const SVANRecord& b) { return a->ts() < b->ts(); });
    return all;
}

template <typename Record>
QList<std::shared_ptr<Record>> keep(const QList<std::shared_ptr<Record>>& list, const QSet<const SVANBaseEvent*>& chosen)
{
    QList<std::shared_ptr<Record>> kept;
    for (const auto& record : list) {
        // Records are matched by the address of the shared object, not by value, so two equal
        // records stay distinct.
        if (chosen.contains(record.get()))
            kept.append(record);
    }
    return kept;
}

// The records among the first count of oldest, in their lists' own order.
TallyPendingRecords oldest(const TallyPendingRecords& records, const QList<SVANRecord>& aged, qsizetype count)
{
    QSet<const SVANBaseEvent*> chosen;
    // count must not exceed aged.size(). With count 0 the result has four empty lists, which build
    // uses to test the fixed parts alone.
    for (qsizetype i = 0; i < count; ++i)
        chosen.insert(aged.at(i).get());
    return {keep(records.terminates, chosen), keep(records.events, chosen), keep(records.errors, chosen),
            keep(records.ekv, chosen)};
}

TallyPendingRecords without(const TallyPendingRecords& records, const SVANBaseEvent* dropped)
{
    TallyPendingRecords rest = records;
    // Despite its name the lambda is true for the dropped record, so removeIf takes out exactly
    // that record from whichever list holds it.
    const auto other = [dropped](const auto& record) { return record.get() == dropped; };
    rest.terminates.removeIf(other);
    rest.events.removeIf(other);
    rest.errors.removeIf(other);
    rest.ekv.removeIf(other);
    return rest;
}

template <typename Record>
void flag(const QList<std::shared_ptr<Record>>& list, const QSet<const SVANBaseEvent*>& chosen)
{
    // Every record in the list is written, so records left out of an envelope have their flag
    // cleared, not merely left unchanged.
    for (const auto& record : list)
        record->setSendingFlag(chosen.contains(record.get()));
}

} // namespace

TallyThrift::TallyThrift(Environment environment)
    : environment_(std::move(environment))
{
    // These need environment_, which the initialiser list has already moved in. The activation and
    // identity steps read and write the user defaults.
    buildDeviceInfo();
    buildAppInfo();
    buildMiscInfo();
    buildActivateMsg();
    buildIdTracking();
}

TallyThrift& TallyThrift::sharedInstance()
{
    return TallyEngine::shared().thrift();
}

const QStringList& TallyThrift::identityDomains()
{
    static const QStringList domains{QStringLiteral("mc"), QStringLiteral("idfa"), QStringLiteral("idfv"), QStringLiteral("oid")};
    return domains;
}

std::shared_ptr<UserDefaults> TallyThrift::defaults() const
{
    // The aliasing constructor with an empty owner points at the injected object without owning
    // it, so that object must outlive this builder.
    if (environment_.defaults)
        return std::shared_ptr<UserDefaults>(std::shared_ptr<UserDefaults>(), environment_.defaults);
    return UserDefaults::standardShared();
}

TallyApp& TallyThrift::app() const
{
    // An injected app replaces the shared one in every call, including the constant fields built
    // at construction.
    return environment_.app ? *environment_.app : TallyApp::sharedInstance();
}

double TallyThrift::now() const
{
    return environment_.now ? environment_.now() : SVANUtil::now();
}

QString TallyThrift::currentIdentifier(const QString& domain) const
{
    QString identifier;
    // An injected function takes over every domain. Without one, a domain other than the four
    // known ones gives an empty identifier.
    if (environment_.identifier)
        identifier = environment_.identifier(domain);
    else if (domain == QLatin1String("mc"))
        identifier = SVANUtil::deviceMacAddressString();
    else if (domain == QLatin1String("idfa"))
        identifier = SVANUtil::idfa();
    else if (domain == QLatin1String("idfv"))
        identifier = SVANUtil::idfv();
    else if (domain == QLatin1String("oid"))
        identifier = SVANUtil::openUDIDString();
    // An all-zero vendor identifier is what a device says when it has none.
    if (domain == QLatin1String("idfv") && identifier == zeroVendorId)
        return {};
    return identifier;
}

void TallyThrift::buildDeviceInfo()
{
    const QSize screen = SVANProtocolData::screenPixelSize();
    SVTResolution resolution;
    resolution.__set_height(screen.height());
    resolution.__set_width(screen.width());
    SVTDeviceInfo device;
    device.__set_device_id(utf8(SVANUtil::openUDIDString()));
    device.__set_mac_address(utf8(SVANUtil::deviceMacAddressString()));
    device.__set_model(utf8(SVANUtil::deviceModelString()));
    device.__set_os(utf8(SVANUtil::osString()));
    device.__set_os_version(utf8(SVANUtil::osVersionString()));
    device.__set_resolution(resolution);
    entry_.__set_device_info(device);
}

void TallyThrift::buildAppInfo()
{
    const QString version = app().appVersion();
    SVTAppInfo info;
    info.__set_key(utf8(app().appid()));
    // An empty version reported by the app falls back to the bundle version string.
    info.__set_version(utf8(version.isEmpty() ? SVANProtocolData::appBundleVersionString() : version));
    info.__set_package_name(utf8(SVANUtil::appPackageNameString()));
    info.__set_sdk_type(schema::SDKType::IOS);
    info.__set_sdk_version(utf8(SVANUtil::sdkVersionString()));
    info.__set_channel(utf8(app().channel()));
    entry_.__set_app_info(info);
}

void TallyThrift::buildMiscInfo()
{
    const QString access = SVANUtil::accessString();
    SVTMiscInfo misc;
    misc.__set_time_zone(SVANUtil::timezone());
    misc.__set_language(utf8(SVANUtil::languageString()));
    misc.__set_country(utf8(SVANUtil::countryString()));
    misc.__set_carrier(utf8(SVANUtil::carrierString()));
    misc.__set_display_name(utf8(SVANUtil::appDisplayNameString()));
    // Any access string other than the two exact spellings is sent as UNKNOWN.
    misc.__set_access_type(access == QLatin1String("WiFi")              ? schema::AccessType::WIFI
                               : access == QLatin1String("CellNetwork") ? schema::AccessType::CELLULAR
                                                                        : schema::AccessType::UNKNOWN);
    entry_.__set_misc_info(misc);
}

void TallyThrift::buildActivateMsg()
{
    // The activation is sent only until an accepted upload stores its time under activateMsgKey.
    // After that, later launches never add it.
    if (defaults()->objectForKey(activateMsgKey).isValid())
        return;
    SVTActivateMsg activation;
    activation.__set_ts(SVANUtil::milliseconds(now()));
    entry_.__set_activate_msg(activation);
}

void TallyThrift::setActivateMsgFlag()
{
    std::lock_guard lock(mutex_);
    // The first stored timestamp is kept. A second accepted upload does not overwrite it, since
    // the key is then valid.
    if (entry_.__isset.activate_msg && !defaults()->objectForKey(activateMsgKey).isValid()) {
        defaults()->setObject(activateMsgKey, qint64(entry_.activate_msg.ts));
        defaults()->synchronize();
    }
    // Clearing the flag in entry_ keeps every later entry of this run from carrying the
    // activation, even when nothing was stored here.
    entry_.__isset.activate_msg = false;
}

void TallyThrift::store(const QString& key, const apache::thrift::TBase& record)
{
    const std::optional<QByteArray> bytes = ThriftCodec::encode(record);
    // A record that fails to encode is not stored, and the caller is not told.
    if (!bytes)
        return;
    defaults()->setObject(key, *bytes);
    defaults()->synchronize();
}

void TallyThrift::writeIdTracking()
{
    const qint64 seconds = SVANUtil::wholeSeconds(now());
    SVTIdTracking tracking;
    // Both containers are set even when empty, so their presence flags are on and they are
    // written.
    tracking.__set_snapshots({});
    tracking.__set_journals({});
    for (const QString& domain : identityDomains()) {
        const QString identifier = currentIdentifier(domain);
        // A domain with no identifier gets neither a snapshot nor a journal.
        if (identifier.isEmpty())
            continue;
        SVTIdSnapshot snapshot;
        snapshot.__set_identity(utf8(identifier));
        snapshot.__set_version(1);
        snapshot.__set_ts(seconds);
        tracking.snapshots[utf8(domain)] = snapshot;
        SVTIdJournal journal;
        journal.__set_domain(utf8(domain));
        journal.__set_new_id(utf8(identifier));
        journal.__set_ts(seconds);
        tracking.journals.push_back(journal);
    }
    tracking.__set_checksum("checksum");
    // Unlike buildIdTracking, the fresh tracking is stored at once, before any upload, with each
    // snapshot at version 1.
    store(idTrackingKey, tracking);
    entry_.__set_id_tracking(tracking);
}

void TallyThrift::buildIdTracking()
{
    const QByteArray stored = defaults()->dataForKey(idTrackingKey);
    std::optional<SVTIdTracking> parsed;
    // Decoding only happens for non-empty data. A failed decode leaves parsed empty, like a
    // missing key.
    if (!stored.isEmpty())
        parsed = ThriftCodec::decode<SVTIdTracking>(stored);
    if (!parsed) {
        // Nothing stored, or nothing usable: start again as on a first run.
        writeIdTracking();
        return;
    }

    SVTIdTracking tracking = *parsed;
    // The stored journals belong to the previous launch. Only the changes found now are reported.
    tracking.__set_journals({});
    if (!tracking.__isset.snapshots)
        tracking.__set_snapshots({});
    for (const QString& domain : identityDomains()) {
        const QString counterKey = QStringLiteral("sv%1VersionNum").arg(domain);
        qint64 counter = defaults()->integerForKey(counterKey);
        // A counter that was never written reads as 0 and counts as 1.
        if (counter == 0)
            counter = 1;
        if (counter > maxVersionChanges)
            continue;
        const QString identifier = currentIdentifier(domain);
        const qint64 seconds = SVANUtil::wholeSeconds(now());
        // The time is taken per domain, so the journals of one launch may differ by a second.
        if (identifier.isEmpty())
            continue;

        SVTIdJournal journal;
        journal.__set_domain(utf8(domain));
        journal.__set_new_id(utf8(identifier));
        journal.__set_ts(seconds);
        const auto found = tracking.snapshots.find(utf8(domain));
        // A domain new to the stored snapshots starts at the counter's version. Its journal has no
        // old_id, and the counter is not raised.
        if (found == tracking.snapshots.end()) {
            SVTIdSnapshot snapshot;
            snapshot.__set_identity(utf8(identifier));
            snapshot.__set_version(int32_t(counter));
            snapshot.__set_ts(seconds);
            tracking.snapshots[utf8(domain)] = snapshot;
            tracking.journals.push_back(journal);
        } else if (found->second.identity != utf8(identifier)) {
            SVTIdSnapshot& snapshot = found->second;
            journal.__set_old_id(snapshot.identity);
            tracking.journals.push_back(journal);
            snapshot.__set_identity(utf8(identifier));
            snapshot.__set_version(snapshot.version + 1);
            snapshot.__set_ts(seconds);
            // Only the counter is stored now. The snapshots themselves are stored by
            // saveIdTracking after an accepted upload.
            defaults()->setObject(counterKey, counter + 1);
            defaults()->synchronize();
        }
    }
    tracking.__set_checksum("checksum");
    entry_.__set_id_tracking(tracking);
}

void TallyThrift::saveIdTracking()
{
    std::lock_guard lock(mutex_);
    SVTIdTracking& tracking = entry_.id_tracking;
    // Nothing is stored before tracking exists or while it has no snapshots, so an empty tracking
    // never replaces a stored one.
    if (!entry_.__isset.id_tracking || tracking.snapshots.empty())
        return;
    // This clears the journals in entry_ itself through the reference, so later entries of this
    // run stop reporting the same changes.
    tracking.__set_journals({});
    store(idTrackingKey, tracking);
}

bool TallyThrift::imprintFits(const SVTImprint& imprint)
{
    // The count is checked first, so an imprint with too many properties is rejected without being
    // encoded.
    if (imprint.property.size() > maxImprintProperties)
        return false;
    const std::optional<QByteArray> bytes = ThriftCodec::encode(imprint);
    // An encoding failure counts as not fitting. Exactly 16,384 bytes still fits.
    return bytes && bytes->size() <= maxImprintBytes;
}

std::optional<SVTImprint> TallyThrift::storedImprint() const
{
    const QByteArray stored = defaults()->dataForKey(imprintKey);
    // Here and below, a missing imprint yields nothing; the caller cannot tell this apart from any
    // other failure.
    if (stored.isEmpty())
        return std::nullopt;
    // One stored beyond the bound (by an earlier version) is dropped for good.
    if (stored.size() > maxImprintBytes) {
        qWarning().noquote() << QStringLiteral("Stelvix: the stored imprint of %1 bytes exceeds %2 bytes and was removed")
                                    .arg(stored.size())
                                    .arg(maxImprintBytes);
        defaults()->removeObjectForKey(imprintKey);
        defaults()->synchronize();
        return std::nullopt;
    }
    std::optional<SVTImprint> imprint = ThriftCodec::decode<SVTImprint>(stored);
    // An imprint that decodes but breaks the bound is ignored here and left in the settings. Only
    // the byte size check above removes it.
    if (imprint && !imprintFits(*imprint))
        return std::nullopt;
    return imprint;
}

std::optional<SVTImprint> TallyThrift::buildImprint() const
{
    std::optional<SVTImprint> imprint = storedImprint();
    // A stored imprint whose checksum does not match its content is not sent.
    if (imprint && validateImprintChecksum(*imprint))
        return imprint;
    return std::nullopt;
}

bool TallyThrift::isResponseOK(const QByteArray& reply)
{
    const std::optional<SVTResponse> response = ThriftCodec::decode<SVTResponse>(reply);
    // A reply that is unreadable, has no code, or has any code but 1 is refused; its imprint is
    // not looked at.
    if (!response || !response->__isset.resp_code || response->resp_code != 1)
        return false;
    // An imprint with a wrong checksum is ignored without failing the reply.
    if (response->__isset.imprint && validateImprintChecksum(response->imprint))
        updateImprint(response->imprint);
    return true;
}

void TallyThrift::updateImprint(const SVTImprint& imprint)
{
    std::lock_guard lock(mutex_);
    // An unreadable stored imprint is replaced rather than merged with half its properties.
    SVTImprint merged = storedImprint().value_or(SVTImprint{});
    // An imprint that arrives without a property map adds nothing, and the merge keeps all stored
    // keys.
    if (!merged.__isset.property)
        merged.__set_property({});
    // Incoming keys overwrite stored ones, and stored keys absent from the reply are kept, so the
    // imprint only grows.
    for (const auto& [key, value] : imprint.property)
        merged.property[key] = value;
    merged.__set_version(imprint.version);
    // The checksum is recomputed over the merged content, since the server's checksum covers only
    // what it sent.
    merged.__set_checksum(utf8(generateImprintChecksum(merged)));
    if (!imprintFits(merged)) {
        qWarning().noquote() << QStringLiteral("Stelvix: an imprint of %1 properties was not stored: the bound is %2 properties and %3 bytes")
                                    .arg(merged.property.size())
                                    .arg(maxImprintProperties)
                                    .arg(maxImprintBytes);
        // The previously stored imprint stays in place when the merged one is too large.
        return;
    }
    store(imprintKey, merged);
}

QString TallyThrift::generateImprintChecksum(const SVTImprint& imprint)
{
    // The service orders the keys without regard to case ("a" before "B"); keys equal but for
    // case keep their byte order, so the text is the same on every machine.
    std::vector<const std::string*> keys;
    for (const auto& property : imprint.property)
        keys.push_back(&property.first);
    std::stable_sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) {
        return QString::fromStdString(*a).compare(QString::fromStdString(*b), Qt::CaseInsensitive) < 0;
    });
    // Each key contributes its key, value, timestamp in decimal and guid, with no separators.
    // After the last key the version is appended. For example, one property "a" with value "x", ts
    // 5 and guid "g" at version 2 gives the text "ax5g2".
    QByteArray text;
    for (const std::string* key : keys) {
        const SVTImprintValue& value = imprint.property.at(*key);
        text += QByteArray::fromStdString(*key);
        text += QByteArray::fromStdString(value.value);
        text += QByteArray::number(qint64(value.ts));
        text += QByteArray::fromStdString(value.guid);
    }
    text += QByteArray::number(imprint.version);
    // The digest is compared as lowercase text, so the case of the hex digits never decides
    // validity.
    return SVANUtil::md5(QString::fromUtf8(text)).toLower();
}

bool TallyThrift::validateImprintChecksum(const SVTImprint& imprint)
{
    // The property map must be present even if empty, so an imprint without one is invalid
    // whatever its checksum says.
    if (!imprint.__isset.property || !imprint.__isset.checksum)
        return false;
    return generateImprintChecksum(imprint) == QString::fromStdString(imprint.checksum);
}

SVTClientStats TallyThrift::buildClientStats() const
{
    SVTClientStats stats;
    const auto read = [this](const char* key, auto setter) {
        const QVariant value = defaults()->objectForKey(QLatin1String(key));
        // A key that was never written leaves its field unset and absent from the entry; stored
        // values are clamped to 32 bits.
        if (value.isValid())
            setter(clampedInt32(value.toLongLong()));
    };
    read("svSuccessfulRequests", [&](int32_t v) { stats.__set_successful_requests(v); });
    read("svFailedRequests", [&](int32_t v) { stats.__set_failed_requests(v); });
    read("svLastRequestSpentMS", [&](int32_t v) { stats.__set_last_request_spent_ms(v); });
    return stats;
}

std::vector<SVTSession> TallyThrift::buildSessions(const TallyPendingRecords& records) const
{
    std::vector<SVTSession> sessions;
    // Each terminate record yields exactly one session. Its start is its end minus its duration,
    // both taken from the record.
    for (const auto& terminate : records.terminates) {
        SVTSession session;
        session.__set_id(utf8(terminate->session_id()));
        session.__set_end_time(SVANUtil::milliseconds(terminate->ts()));
        session.__set_start_time(SVANUtil::milliseconds(terminate->ts() - terminate->duration()));
        session.__set_duration(SVANUtil::milliseconds(terminate->duration()));
        const QList<SVANTerminate::PageView> views = terminate->pageViews();
        // pages and locations are set only when there is data, so an empty list is never written.
        if (!views.isEmpty()) {
            std::vector<SVTPage> pages;
            for (const SVANTerminate::PageView& view : views) {
                SVTPage page;
                page.__set_page_name(utf8(view.name));
                page.__set_duration(SVANUtil::milliseconds(double(view.seconds)));
                pages.push_back(page);
            }
            session.__set_pages(pages);
        }
        if (terminate->hasGPSInfo()) {
            SVTLocation location;
            location.__set_lat(terminate->latitude());
            location.__set_lng(terminate->longitude());
            location.__set_ts(terminate->gps_time());
            session.__set_locations({location});
        }
        sessions.push_back(session);
    }
    return sessions;
}

std::vector<SVTInstantMsg> TallyThrift::buildInstantMessages(const TallyPendingRecords& records) const
{
    std::vector<SVTInstantMsg> messages;
    // Events come first, grouped by session. Each error then gets a message of its own, and ekv
    // events join the last message of their session, which may be an error's message. The message
    // order therefore follows these three loops, not time.
    for (const auto& event : records.events)
        messageForSession(messages, event->session_id()).events.push_back(eventFrom(*event));
    for (const auto& error : records.errors) {
        SVTError record;
        record.__set_ts(SVANUtil::milliseconds(error->ts()));
        record.__set_context(utf8(error->context()));
        SVTInstantMsg message;
        message.__set_id(utf8(error->session_id()));
        message.__set_errors({record});
        messages.push_back(message);
    }
    for (const auto& ekv : records.ekv)
        messageForSession(messages, ekv->session_id()).events.push_back(eventFrom(*ekv));
    return messages;
}

std::optional<TallyThrift::Built> TallyThrift::build(const TallyPendingRecords& records, bool compress) const
{
    Built built;
    // Starting from a copy of entry_ carries the fixed parts into every entry. This method is
    // const, so trial builds change no state.
    built.record = entry_;
    built.record.__set_client_stats(buildClientStats());
    built.record.__set_sessions(buildSessions(records));
    built.record.__set_instant_msgs(buildInstantMessages(records));
    // With no valid imprint, the imprint field keeps whatever the copy of entry_ held.
    if (std::optional<SVTImprint> imprint = buildImprint())
        built.record.__set_imprint(*imprint);

    std::optional<QByteArray> bytes = ThriftCodec::encode(built.record);
    // Limits: the entry must be below 4 MiB, and when compressing the entity must be below 209,920
    // bytes. Without compression, entity stays empty.
    if (!bytes || !entryFits(bytes->size()))
        return std::nullopt;
    built.entry = *bytes;
    if (compress) {
        std::optional<QByteArray> entity = SVANUtil::deflatedData(built.entry);
        if (!entity || !entityFits(entity->size()))
            return std::nullopt;
        built.entity = *entity;
    }
    return built;
}

std::optional<TallyThrift::Built> TallyThrift::serialise(bool compress)
{
    // The device facts of the moment: the window may have been shown, or moved to another screen,
    // since the last entry (the first is made before any window shows).
    buildDeviceInfo();
    // With no source there are no records, and the entry carries only the fixed parts.
    TallyPendingRecords pending =
        environment_.source ? environment_.source->pendingRecords() : TallyPendingRecords{};
    // Everything fits, so every pending record is flagged as sending.
    if (std::optional<Built> built = build(pending, compress)) {
        commit(pending, pending, *built);
        return built;
    }

    // Too large: send the oldest records that fit and keep the rest for later envelopes.
    // A record that does not fit even alone would block every later envelope, so it goes.
    const TallyPendingRecords all = pending;
    for (;;) {
        // Sorted again after each drop, since pending has lost a record.
        const QList<SVANRecord> aged = byAge(pending);
        qsizetype fits = 0;
        // The search keeps fits as a count known to build and tooMany as one known not to.
        // aged.size() + 1 stands for failure, so the full count can still be tried after a drop.
        qsizetype tooMany = aged.size() + 1;
        // When even the fixed parts with no records are too large, no choice of records can help,
        // so the loop gives up.
        std::optional<Built> best = build(oldest(pending, aged, 0), compress);
        if (!best)
            break;
        // Halving ends with tooMany equal to fits + 1. With 10 records it tries 5, then 8 or 2,
        // and so on, about four builds. best always holds the build for fits.
        while (tooMany - fits > 1) {
            const qsizetype middle = fits + (tooMany - fits) / 2;
            if (std::optional<Built> attempt = build(oldest(pending, aged, middle), compress)) {
                fits = middle;
                best = std::move(attempt);
            } else {
                tooMany = middle;
            }
        }
        // A record-less entry is committed only when nothing is pending. Otherwise fits 0 means
        // the oldest record alone is too large.
        if (fits > 0 || aged.isEmpty()) {
            commit(all, oldest(pending, aged, fits), *best);
            return best;
        }
        // The oldest record is dropped. It is removed from the source and from pending, and the
        // search runs again over the rest.
        const SVANRecord dropped = aged.first();
        qWarning().noquote() << QStringLiteral("Stelvix: a %1 record is too large to be sent and is dropped").arg(dropped->type());
        if (environment_.source)
            environment_.source->removeRecord(dropped);
        pending = without(pending, dropped.get());
    }

    // Failure raises the stored serial number by one and returns nothing. Nothing is flagged, and
    // entry_ is unchanged.
    if (environment_.source)
        environment_.source->updateSerialNum(1);
    return std::nullopt;
}

void TallyThrift::commit(const TallyPendingRecords& all, const TallyPendingRecords& chosen, const Built& built)
{
    // The chosen records are gathered by address into one set, used to test membership in each
    // list.
    QSet<const SVANBaseEvent*> sending;
    for (const SVANRecord& record : byAge(chosen))
        sending.insert(record.get());
    flag(all.terminates, sending);
    flag(all.events, sending);
    flag(all.errors, sending);
    flag(all.ekv, sending);

    // entry_ now holds this entry's sessions, messages and statistics as well; the next build
    // replaces them.
    entry_ = built.record;
    if (environment_.source) {
        // Launches are consumed only when the envelope carries at least one session.
        if (!chosen.terminates.isEmpty())
            environment_.source->removeLaunches();
        // The length reported is that of the uncompressed entry, also when the caller sends the
        // compressed entity.
        environment_.source->setEnvelopeLength(int(built.entry.size()));
    }
}

std::optional<QByteArray> TallyThrift::toData()
{
    // The lock spans the whole serialisation, so two callers cannot both flag records and replace
    // entry_ at once.
    std::lock_guard lock(mutex_);
    std::optional<Built> built = serialise(false);
    if (!built)
        return std::nullopt;
    return built->entry;
}

std::optional<QByteArray> TallyThrift::entityData()
{
    std::lock_guard lock(mutex_);
    std::optional<Built> built = serialise(true);
    if (!built)
        return std::nullopt;
    return built->entity;
}

SVTUALogEntry TallyThrift::entry() const
{
    // A copy is returned, so the caller does not hold the lock.
    std::lock_guard lock(mutex_);
    return entry_;
}

QString TallyThrift::description() const
{
    std::lock_guard lock(mutex_);
    return QStringLiteral("<TallyThrift: _UALogEntry=%1>").arg(stelvix::description(entry_));
}

} // namespace stelvix
