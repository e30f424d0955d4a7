/*
 * Builds the site's game-list address and turns a game-list answer into capped GameData records
 * for the hot-game and search services.
 */
#include "GameSite.h"

#include "ServiceBase.h"
#include "ServiceUrls.h"

#include <QJsonArray>
#include <QJsonObject>

QString GameSite::allGamesAddress()
{
    return ServiceUrls::gameSite() + QStringLiteral("/?q=durnix/api/all_games/");
}

QList<GameData> GameSite::siteGames(const QJsonValue& list)
{
    QList<GameData> games;
    for (const QJsonValue& value : list.toArray()) {
        if (games.size() >= maximumGames)
            break;
        const QJsonObject entry = value.toObject();
        GameData game;
        game.setGameId(QStringLiteral("52350"));
        game.setNeedToSync(1);
        const QJsonValue id = entry.value(QStringLiteral("id"));
        // A string id is kept as is, a number becomes its integer text (7 gives "7"), and anything
        // else leaves appId empty.
        game.setAppId(id.isString() ? id.toString() : (id.isDouble() ? QString::number(id.toInteger()) : QString()));
        game.setGameName(entry.value(QStringLiteral("name")).toString());
        games.append(game);
    }
    return games;
}
