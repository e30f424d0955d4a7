/*
 * Searches the site's games for a keyword and reads the matches from the answer's "data" member
 * when code is 1.
 */
#include "SearchGameService.h"

#include "GameSite.h"

SearchGameService::SearchGameService(const QString& keyword, QObject* parent)
    : ServiceBase(QStringLiteral("%1%2/%3&0").arg(GameSite::allGamesAddress(), QStringLiteral("2"), queryComponent(keyword)),
                  parent)
{
    setCode(-1);
}

void SearchGameService::requestFinished(const QByteArray& body)
{
    const std::optional<QJsonObject> answer = answerObject(body);
    if (!answer)
        return;
    setCode(answerCode(*answer));
    if (code() == 1)
        searchGameArray_ = GameSite::siteGames(answer->value(QStringLiteral("data")));
    ServiceBase::requestFinished(body);
}
