/*
 * A value type for a chosen game: its identifier, name, app identifier and an optional needToSync
 * number, compared field by field.
 */
#pragma once

#include <QString>

#include <optional>

// A game or category chosen for a video.
class GameData {
public:
    QString gameId() const { return gameId_; }
    void setGameId(const QString& v) { gameId_ = v; }
    QString gameName() const { return gameName_; }
    void setGameName(const QString& v) { gameName_ = v; }
    QString appId() const { return appId_; }
    void setAppId(const QString& v) { appId_ = v; }
    std::optional<qint64> needToSync() const { return needToSync_; }
    void setNeedToSync(std::optional<qint64> v) { needToSync_ = v; }

    // With the defaulted equality, an absent needToSync differs from every present value, zero
    // included.
    bool operator==(const GameData&) const = default;

private:
    QString gameId_;
    QString gameName_;
    QString appId_;
    std::optional<qint64> needToSync_;
};
