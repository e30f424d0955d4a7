#pragma once

#include "SVGameLevel.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>

namespace stelvix {

class TallyEngine;

// A game-oriented layer over the key-value events: the player's level and profile, game levels
// with their playing time (started, paused, resumed, finished, failed), payments, bonuses and
// purchases and uses of items. Every report becomes a game key-value event ("gkv"). Time spent
// while the application is inactive does not count towards a level.
class TallyGameAnalytics {
public:
    explicit TallyGameAnalytics(TallyEngine& engine);
    ~TallyGameAnalytics();

    static TallyGameAnalytics& sharedInstance();

    void setUserLevel(const QString& level);
    // sex: 1 or 2, anything else is sent as 0; age: 0 to 199, else left out.
    void setUserID(const QString& userId, int sex, int age, const QString& platform);
    QVariantMap userInfo() const;
    QString userLevel() const;

    static bool validLevel(const QString& level);
    void startLevel(const QString& level);
    // A null name means the level being played.
    void finishLevel(const QString& level = QString());
    void failLevel(const QString& level = QString());
    void pauseLevel(const QString& level);
    void resumeLevel(const QString& level);

    void pay(double cash, int source, double coin);
    void pay(double cash, int source, const QString& item, int amount, double price);
    void buy(const QString& item, int amount, double price);
    void bonus(double coin, int source);
    void bonus(const QString& item, int amount, double price, int source);
    void use(const QString& item, int amount, double price);
    static bool validPay(double cash, int source, double coin);

    void updateLevelTimestamp();
    void updateLevelTimestamp(const QString& level);
    void updateLevelDuration();
    void updateLevelDuration(const QString& level);
    // Milliseconds played, the open stretch of the running level included.
    qint64 calculateLevelDuration(const QString& level);
    void clean();

    QString runningLevel() const;
    QString lastLevel() const;
    std::shared_ptr<SVGameLevel> level(const QString& name) const;

private:
    void levelFinish(const QString& level, bool completed);
    void cleanUpCurrentLevelTime(const QString& level);
    void setUserLevelIfNeeded(QVariantMap& attributes) const;
    void setGameLevelIfNeeded(QVariantMap& attributes) const;
    void itemEvent(const QString& eventId, const QString& item, int amount, double price);
    void pauseLevelLocked(const QString& level);
    void updateLevelTimestampLocked(const QString& level);
    void updateLevelDurationLocked(const QString& level);
    void send(const QString& eventId, const QVariantMap& attributes);

    TallyEngine& engine_;
    std::unique_ptr<QObject> context_;
    mutable std::recursive_mutex mutex_;
    QString userLevel_;
    QVariantMap userInfo_;
    QHash<QString, std::shared_ptr<SVGameLevel>> levels_;
    QString runningLevel_;
    QString lastLevel_;
};

} // namespace stelvix
