#pragma once

#include "GameData.h"

#include <QJsonValue>
#include <QList>
#include <QString>

// Addresses and answers shared by the services of the mobile-game site.
class GameSite {
public:
    static QString allGamesAddress(); // game-site base + "/?q=durnix/api/all_games/"
    // The games of a game-list answer (code 1): each {"id", "name"} becomes a site game
    // (gameId "52350", needToSync 1, appId = "id"), the first maximumGames of them. Anything but
    // a list gives no games.
    static QList<GameData> siteGames(const QJsonValue& list);
    // More than the picker shows (10 hot games, 50 search results).
    static constexpr int maximumGames = 100;
};
