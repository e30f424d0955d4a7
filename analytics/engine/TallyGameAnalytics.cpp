/*
 * Keeps the player's level and profile and a table of game levels with their playing time, and
 * turns each report into attributes for the event layer's game key-value call. Each level holds a
 * timestamp and an accumulated duration: starting or resuming stamps it, and pausing, switching
 * away or going inactive adds the stretch since the stamp. Finishing or failing reads the total
 * and drops the record. One recursive mutex guards the state, and events are sent after it is
 * released.
 */
#include "TallyGameAnalytics.h"

#include "SVANUtil.h"
#include "TallyEngine.h"
#include "TallyEvent.h"

#include <ApplicationLifecycle.h>
#include <NotificationCenter.h>


namespace stelvix {

namespace {

// Stretches of this many seconds or less are not added; durations are in seconds, since
// calculateLevelDuration multiplies by 1000 to get milliseconds.
constexpr double minimumStretch = 0.001;

// Money as a whole count of hundredths, truncated toward zero: 1.5 gives 150, and 0.004 gives 0.
qint64 hundredths(double value)
{
    return qint64(value * 100);
}

bool validItem(const QString& item, int amount, double price)
{
    return !item.trimmed().isEmpty() && amount >= 1 && price >= 0;
}

} // namespace

TallyGameAnalytics::TallyGameAnalytics(TallyEngine& engine)
    : engine_(engine)
    , context_(SVANUtil::mainThreadContext())
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Becoming active restamps the running level, so inactive time is skipped; resigning or
    // terminating adds the open stretch.
    center.addObserver(context_.get(), ApplicationLifecycle::didBecomeActive, [this](const Notification&) { updateLevelTimestamp(); });
    center.addObserver(context_.get(), ApplicationLifecycle::willResignActive, [this](const Notification&) { updateLevelDuration(); });
    center.addObserver(context_.get(), ApplicationLifecycle::willTerminate, [this](const Notification&) { updateLevelDuration(); });
}

TallyGameAnalytics::~TallyGameAnalytics()
{
    // Removing by context drops all three observers, whose lambdas capture this.
    NotificationCenter::defaultCenter().removeObserver(context_.get());
}

TallyGameAnalytics& TallyGameAnalytics::sharedInstance()
{
    return TallyEngine::shared().gameAnalytics();
}

void TallyGameAnalytics::setUserLevel(const QString& level)
{
    if (level.trimmed().isEmpty())
        return;
    std::lock_guard lock(mutex_);
    userLevel_ = level;
}

QString TallyGameAnalytics::userLevel() const
{
    std::lock_guard lock(mutex_);
    return userLevel_;
}

void TallyGameAnalytics::setUserID(const QString& userId, int sex, int age, const QString& platform)
{
    QVariantMap info;
    if (!userId.trimmed().isEmpty())
        info.insert(QStringLiteral("id"), userId);
    // The sex entry is always inserted, so the map is never empty and each call replaces the whole
    // stored profile.
    info.insert(QStringLiteral("sex"), sex == 1 || sex == 2 ? sex : 0);
    if (age >= 0 && age <= 199)
        info.insert(QStringLiteral("age"), age);
    if (!platform.trimmed().isEmpty())
        info.insert(QStringLiteral("url"), platform);
    std::lock_guard lock(mutex_);
    if (!info.isEmpty())
        userInfo_ = info;
}

QVariantMap TallyGameAnalytics::userInfo() const
{
    std::lock_guard lock(mutex_);
    return userInfo_;
}

bool TallyGameAnalytics::validLevel(const QString& level)
{
    return !level.trimmed().isEmpty();
}

void TallyGameAnalytics::startLevel(const QString& level)
{
    if (!validLevel(level))
        return;
    QVariantMap attributes{{QStringLiteral("level"), level}, {QStringLiteral("status"), QStringLiteral("0")}};
    {
        std::lock_guard lock(mutex_);
        // Restarting the running level keeps the earlier last level. Example: start A, then B,
        // gives last A and running B; starting B again leaves last A.
        if (!(runningLevel_ == level && !lastLevel_.isEmpty()))
            lastLevel_ = runningLevel_;
        runningLevel_ = level;
        if (!lastLevel_.isEmpty() && lastLevel_ != level)
            updateLevelDurationLocked(lastLevel_);
        // Restarting a known level resets its total to 0; a new level is created with the current
        // time.
        if (const auto record = levels_.value(level))
            record->setDu(0);
        else
            levels_.insert(level, SVGameLevel::levelWithName(level, engine_.now()));
        setUserLevelIfNeeded(attributes);
        updateLevelTimestampLocked(runningLevel_);
    }
    send(QStringLiteral("level"), attributes);
}

void TallyGameAnalytics::finishLevel(const QString& level) { levelFinish(level, true); }
void TallyGameAnalytics::failLevel(const QString& level) { levelFinish(level, false); }

void TallyGameAnalytics::levelFinish(const QString& level, bool completed)
{
    QVariantMap attributes;
    {
        // calculateLevelDuration and cleanUpCurrentLevelTime lock mutex_ again inside this block.
        std::lock_guard lock(mutex_);
        // Only a null name falls back to the running level; an empty non-null name fails
        // validLevel, and nothing is sent.
        const QString name = level.isNull() ? runningLevel_ : level;
        if (!validLevel(name))
            return;
        attributes = {
            {QStringLiteral("level"), name},
            {QStringLiteral("status"), completed ? QStringLiteral("1") : QStringLiteral("-1")},
            {QStringLiteral("duration"), calculateLevelDuration(name)},
        };
        setUserLevelIfNeeded(attributes);
        // The record goes after its duration is read, so a later start of this name begins at
        // zero.
        cleanUpCurrentLevelTime(name);
    }
    send(QStringLiteral("level"), attributes);
}

void TallyGameAnalytics::pauseLevel(const QString& level)
{
    std::lock_guard lock(mutex_);
    pauseLevelLocked(level);
}

void TallyGameAnalytics::pauseLevelLocked(const QString& level)
{
    const auto record = validLevel(level) ? levels_.value(level) : nullptr;
    if (!record)
        return;
    // The stretch is added before running is cleared, because updateLevelDurationLocked skips
    // levels that are not running.
    updateLevelDurationLocked(level);
    record->setRunning(false);
}

void TallyGameAnalytics::resumeLevel(const QString& level)
{
    std::lock_guard lock(mutex_);
    const auto record = validLevel(level) ? levels_.value(level) : nullptr;
    if (!record)
        return;
    // The level is restamped before running is set, so paused time is not counted.
    updateLevelTimestampLocked(level);
    record->setRunning(true);
    if (runningLevel_ != level) {
        lastLevel_ = runningLevel_;
        pauseLevelLocked(lastLevel_);
    }
    runningLevel_ = level;
    // When the resumed level was already running, the earlier last level is paused here; pausing
    // one already paused adds nothing.
    if (level != lastLevel_)
        pauseLevelLocked(lastLevel_);
}

bool TallyGameAnalytics::validPay(double cash, int, double coin)
{
    // source is ignored; cash must reach one hundredth after truncation (0.009 fails).
    return hundredths(cash) >= 1 && hundredths(coin) >= 0;
}

void TallyGameAnalytics::pay(double cash, int source, double coin)
{
    if (!validPay(cash, source, coin))
        return;
    QVariantMap attributes{
        {QStringLiteral("cash"), hundredths(cash)},
        {QStringLiteral("source"), source},
        {QStringLiteral("coin"), hundredths(coin)},
    };
    setUserLevelIfNeeded(attributes);
    setGameLevelIfNeeded(attributes);
    send(QStringLiteral("pay"), attributes);
}

void TallyGameAnalytics::pay(double cash, int source, const QString& item, int amount, double price)
{
    // The buy follows only a valid payment; buy still applies its own item check.
    const double coin = amount * price;
    pay(cash, source, coin);
    if (validPay(cash, source, coin))
        buy(item, amount, price);
}

void TallyGameAnalytics::bonus(double coin, int source)
{
    // The test comes after truncation, so -0.005, which gives 0, passes.
    if (hundredths(coin) < 0)
        return;
    QVariantMap attributes{{QStringLiteral("coin"), hundredths(coin)}, {QStringLiteral("bonus_source"), source}};
    setUserLevelIfNeeded(attributes);
    setGameLevelIfNeeded(attributes);
    send(QStringLiteral("bonus"), attributes);
}

void TallyGameAnalytics::bonus(const QString& item, int amount, double price, int source)
{
    if (!validItem(item, amount, price))
        return;
    bonus(amount * price, source);
    buy(item, amount, price);
}

void TallyGameAnalytics::buy(const QString& item, int amount, double price) { itemEvent(QStringLiteral("buy"), item, amount, price); }
void TallyGameAnalytics::use(const QString& item, int amount, double price) { itemEvent(QStringLiteral("use"), item, amount, price); }

void TallyGameAnalytics::itemEvent(const QString& eventId, const QString& item, int amount, double price)
{
    if (!validItem(item, amount, price))
        return;
    // Unlike pay, coin here is an untruncated double: 3 items at 0.5 give 150.0.
    QVariantMap attributes{
        {QStringLiteral("coin"), amount * price * 100},
        {QStringLiteral("item"), item},
        {QStringLiteral("amount"), amount},
    };
    setUserLevelIfNeeded(attributes);
    setGameLevelIfNeeded(attributes);
    send(eventId, attributes);
}

void TallyGameAnalytics::updateLevelTimestamp()
{
    std::lock_guard lock(mutex_);
    updateLevelTimestampLocked(runningLevel_);
}

void TallyGameAnalytics::updateLevelTimestamp(const QString& level)
{
    std::lock_guard lock(mutex_);
    updateLevelTimestampLocked(level);
}

void TallyGameAnalytics::updateLevelTimestampLocked(const QString& level)
{
    if (const auto record = validLevel(level) ? levels_.value(level) : nullptr)
        record->setTs(engine_.now());
}

void TallyGameAnalytics::updateLevelDuration()
{
    std::lock_guard lock(mutex_);
    updateLevelDurationLocked(runningLevel_);
}

void TallyGameAnalytics::updateLevelDuration(const QString& level)
{
    std::lock_guard lock(mutex_);
    updateLevelDurationLocked(level);
}

void TallyGameAnalytics::updateLevelDurationLocked(const QString& level)
{
    const auto record = validLevel(level) ? levels_.value(level) : nullptr;
    if (!record || !record->running())
        return;
    // ts is left unchanged, so a later stretch starts fresh only after a timestamp update, as on
    // becoming active, resuming or starting.
    const double stretch = engine_.now() - record->ts();
    if (stretch > minimumStretch)
        record->setDu(record->du() + stretch);
}

qint64 TallyGameAnalytics::calculateLevelDuration(const QString& level)
{
    std::lock_guard lock(mutex_);
    const auto record = levels_.value(level);
    if (!record)
        return 0;
    // The open stretch of the running level is folded in first; 12.3456 s gives 12345 ms.
    if (level == runningLevel_ && record->running())
        updateLevelDurationLocked(level);
    return qint64(record->du() * 1000.0);
}

void TallyGameAnalytics::cleanUpCurrentLevelTime(const QString& level)
{
    std::lock_guard lock(mutex_);
    levels_.remove(level);
}

void TallyGameAnalytics::clean()
{
    std::lock_guard lock(mutex_);
    levels_.clear();
}

QString TallyGameAnalytics::runningLevel() const
{
    std::lock_guard lock(mutex_);
    return runningLevel_;
}

QString TallyGameAnalytics::lastLevel() const
{
    std::lock_guard lock(mutex_);
    return lastLevel_;
}

std::shared_ptr<SVGameLevel> TallyGameAnalytics::level(const QString& name) const
{
    std::lock_guard lock(mutex_);
    return levels_.value(name);
}

void TallyGameAnalytics::setUserLevelIfNeeded(QVariantMap& attributes) const
{
    std::lock_guard lock(mutex_);
    // The method takes the lock itself, so pay, bonus and item events need not hold it.
    if (!userLevel_.isEmpty())
        attributes.insert(QStringLiteral("user_level"), userLevel_);
}

void TallyGameAnalytics::setGameLevelIfNeeded(QVariantMap& attributes) const
{
    std::lock_guard lock(mutex_);
    if (!runningLevel_.isEmpty())
        attributes.insert(QStringLiteral("level"), runningLevel_);
}

void TallyGameAnalytics::send(const QString& eventId, const QVariantMap& attributes)
{
    engine_.events().gameEvent(eventId, attributes);
}

} // namespace stelvix
