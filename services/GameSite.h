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
    // (gameId "52350", needToSync 1, appId = "id"). Anything but a list gives no games.
    static QList<GameData> siteGames(const QJsonValue& list);
};
