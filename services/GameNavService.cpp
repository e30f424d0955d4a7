/*
 * Builds the game category list from the gameNav answer. It starts with a fixed mobile-games
 * entry, then adds one entry per group named with otherGroupName that has children, taken from the
 * first child.
 */
#include "GameNavService.h"

#include "MobileInterface.h"

#include <QJsonArray>

namespace {
// "其" and "他" with two ideographic spaces (U+3000) between them.
const QString otherGroupName = QStringLiteral("其\u3000\u3000他");
} // namespace

GameNavService::GameNavService(QObject* parent)
    : ServiceBase(MobileInterface::address() + QStringLiteral("?action=gameNav"), parent)
{
}

void GameNavService::requestFinished(const QByteArray& body)
{
    const std::optional<QJsonObject> answer = answerObject(body);
    if (!answer)
        return;
    // This fixed entry always comes first and counts toward maximumCategories.
    GameData mobileGames;
    mobileGames.setGameName(QStringLiteral("手机游戏"));
    mobileGames.setGameId(QStringLiteral("52350"));
    gameCatagory_.append(mobileGames);

    // Iterating a QJsonObject yields its values in key order; each value is one group object.
    for (const QJsonValue& value : *answer) {
        if (gameCatagory_.size() >= maximumCategories)
            break;
        const QJsonObject group = value.toObject();
        const QString name = group.value(QStringLiteral("name")).toString();
        const QJsonArray children = group.value(QStringLiteral("data")).toArray();
        // Every other group and every empty group is skipped.
        if (name != otherGroupName || children.isEmpty())
            continue;
        const QJsonObject first = children.first().toObject();
        GameData category;
        category.setNeedToSync(0);
        category.setGameName(QStringLiteral("%1>%2").arg(name, first.value(QStringLiteral("name")).toString()));
        category.setGameId(valueText(first.value(QStringLiteral("id"))));
        gameCatagory_.append(category);
    }
    ServiceBase::requestFinished(body);
}
