/*
 * Implements the shared operations that need no screen: recent-game lists kept per user in
 * UserDefaults as JSON strings, free path names, a snapshot of running processes, the user agent,
 * a video preset looked up by device model, and text limiting. Recent games go out through
 * gameToJson under the recentGameKey dictionary and come back through gameFromJson. The other
 * methods don't depend on each other.
 */
#include "GlobalFunction.h"

#include "AppBundle.h"
#include "DeviceInfo.h"
#include "ProcessList.h"
#include "UserDefaults.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

const QString recentGameKey = QStringLiteral("recentGame");

QString gameToJson(const GameData& game)
{
    // Member order as the site's readers expect it: appid, id, name, needToSync.
    auto quoted = [](const QString& s) {
        // Serialising a one-element array and dropping its brackets gives the string as a quoted
        // JSON literal, so any quote or backslash inside it comes out escaped.
        return QString::fromUtf8(QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    };
    // A missing needToSync is written as 0, and the number goes out as a quoted string.
    // gameFromJson reads it back through toString, so both the quoted and the bare form parse.
    const QString sync = QString::number(game.needToSync().value_or(0));
    return QStringLiteral("{\"appid\":%1,\"id\":%2,\"name\":%3,\"needToSync\":%4}")
        .arg(quoted(game.appId()), quoted(game.gameId()), quoted(game.gameName()), quoted(sync));
}

GameData gameFromJson(const QString& text)
{
    // Text that isn't a JSON object gives an empty object, so every field comes back empty and
    // needToSync comes back 0.
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    GameData game;
    game.setGameId(object.value("id").toString());
    game.setAppId(object.value("appid").toString());
    game.setGameName(object.value("name").toString());
    game.setNeedToSync(object.value("needToSync").toVariant().toString().toLongLong());
    return game;
}

const QHash<QString, int>& presetByModel()
{
    // The table is built once, on first use. Models that aren't listed get preset 0 from
    // videoSettingForModel.
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t;
        for (const char* m : {"iPhone7,1", "iPhone7,2"})
            t.insert(m, 3);
        for (const char* m : {"iPhone4,1", "iPhone5,1", "iPhone5,2", "iPhone5,3", "iPhone5,4", "iPhone6,1",
                              "iPhone6,2", "iPod5,1", "iPad1,2", "iPad3,1", "iPad3,2", "iPad3,3", "iPad3,4",
                              "iPad3,5", "iPad3,6", "iPad4,1", "iPad4,2", "iPad4,3", "iPad4,4", "iPad4,5",
                              "iPad4,6", "iPad4,7", "iPad4,8", "iPad5,3", "iPad5,4"})
            t.insert(m, 2);
        for (const char* m : {"iPad1,1", "iPad2,1", "iPad2,2", "iPad2,3", "iPad2,4", "iPad2,5", "iPad2,6",
                              "iPad2,7"})
            t.insert(m, 1);
        return t;
    }();
    return table;
}

} // namespace

GlobalFunction& GlobalFunction::sharedGlobalFunction()
{
    static GlobalFunction shared;
    return shared;
}

QString GlobalFunction::renameForPath(const QString& path) const
{
    QString candidate = path;
    // Each pass inserts one more "(1)" before the extension until the name is free. For /x/.hidden
    // the dot sits right after the slash, so "(1)" goes at the end instead.
    while (QFileInfo::exists(candidate)) {
        const qsizetype slash = candidate.lastIndexOf(QLatin1Char('/'));
        const qsizetype dot = candidate.lastIndexOf(QLatin1Char('.'));
        // A leading dot names a hidden file, not an extension.
        if (dot > slash + 1)
            candidate = candidate.left(dot) + QStringLiteral("(1)") + candidate.mid(dot);
        else
            candidate += QStringLiteral("(1)");
    }
    return candidate;
}

void GlobalFunction::saveRecentGame(const QList<GameData>& games, const QString& userName)
{
    if (userName.isEmpty())
        return;
    QVariantList texts;
    for (const GameData& game : games)
        texts.append(gameToJson(game));
    UserDefaults& defaults = UserDefaults::standard();
    // The whole dictionary is read and written back with only this user's entry replaced, so other
    // users' recent games are kept.
    QVariantMap all = defaults.dictionaryForKey(recentGameKey);
    all.insert(userName, texts);
    defaults.setObject(recentGameKey, all);
    defaults.synchronize();
}

std::optional<QList<GameData>> GlobalFunction::readRecentGame(const QString& userName) const
{
    const QVariantMap all = UserDefaults::standard().dictionaryForKey(recentGameKey);
    // A user with no entry gives nothing, which is different from a stored empty list.
    if (!all.contains(userName))
        return std::nullopt;
    QList<GameData> games;
    for (const QVariant& text : all.value(userName).toList())
        games.append(gameFromJson(text.toString()));
    return games;
}

void GlobalFunction::cleanRecentData()
{
    UserDefaults::standard().removeObjectForKey(recentGameKey);
    UserDefaults::standard().synchronize();
}

std::optional<QList<QVariantMap>> GlobalFunction::runningProcesses() const
{
    const std::optional<QList<ProcessInfo>> processes = ProcessList::snapshot();
    if (!processes)
        return std::nullopt;
    // ProcessUseTime is the current time in seconds since the epoch minus the process's startTime,
    // printed with six decimals.
    const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    QList<QVariantMap> records;
    for (const ProcessInfo& p : *processes) {
        records.append({{"ProcessID", QString::asprintf("%lld", p.pid)},
                        {"ProcessName", p.name},
                        {"ProcessCPU", QString::asprintf("%d", p.cpuPercent)},
                        {"ProcessUseTime", QString::asprintf("%f", now - p.startTime)}});
    }
    return records;
}

QString GlobalFunction::protocalUserAgent() const
{
    return QStringLiteral("tolvo/iOS/vantelor/%1/v(%2)").arg(QStringLiteral("vantelor"), AppBundle::version());
}

int GlobalFunction::getVideoSetting() const
{
    return videoSettingForModel(DeviceInfo::modelIdentifier());
}

int GlobalFunction::videoSettingForModel(const QString& modelIdentifier)
{
    return presetByModel().value(modelIdentifier, 0);
}

QString GlobalFunction::limitedText(const QString& text, int maxLength, bool composing, bool chineseInput)
{
    // A negative maxLength means there is no limit.
    if (maxLength < 0 || text.size() <= maxLength || (chineseInput && composing))
        return text;
    int cut = maxLength;
    // Example: maxLength 3 on a, b, a surrogate pair, then c (five units). Unit 2 is a high
    // surrogate, so the cut moves back to 2 and only ab is kept.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}
