/*
 * Fetches the site's hot games: the address is the game-list address plus "2", and a code-1 answer
 * fills the list from "hot_games".
 */
#include "HotGameService.h"

#include "GameSite.h"

HotGameService::HotGameService(QObject* parent)
    : ServiceBase(GameSite::allGamesAddress() + QStringLiteral("2"), parent)
{
    setCode(-1);
}

void HotGameService::requestFinished(const QByteArray& body)
{
    const std::optional<QJsonObject> answer = answerObject(body);
    if (!answer)
        return;
    setCode(answerCode(*answer));
    if (code() == 1)
        hotGameArray_ = GameSite::siteGames(answer->value(QStringLiteral("hot_games")));
    ServiceBase::requestFinished(body);
}
