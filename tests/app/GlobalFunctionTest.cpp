/*
 * Tests GlobalFunction's shared helpers: finding a free file name, picking a video preset by
 * device model, storing recent games in UserDefaults, limiting text length and listing running
 * processes. Files are made in fresh folders from testing_support. The recent-games test installs
 * its own standard UserDefaults and resets it to null at the end, because the shared
 * GlobalFunction reads through it.
 */
#include "GlobalFunction.h"
#include "TestHelpers.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Opening for writing creates an empty file; QFile closes it when it goes out of scope.
void touch(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

TEST(GlobalFunction, RenameForPathFindsAFreeName)
{
    const QDir dir(testing_support::freshFolder("rename"));
    touch(dir.filePath("clip.mp4"));
    touch(dir.filePath("clip(1).mp4"));
    touch(dir.filePath("plain"));
    touch(dir.filePath("视频.mov"));
    dir.mkdir("folder");
    // "(1)" goes before the extension, or at the end when there is none, as for folders. A free
    // name comes back unchanged. Because clip(1).mp4 is taken too, the suffix is added again,
    // giving clip(1)(1).mp4 rather than a count of (2).
    const std::pair<QString, QString> cases[] = {
        {"clip.mp4", "clip(1)(1).mp4"},
        {"free.mp4", "free.mp4"},
        {"plain", "plain(1)"},
        {"视频.mov", "视频(1).mov"},
        {"folder", "folder(1)"},
    };
    GlobalFunction& g = GlobalFunction::sharedGlobalFunction();
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(g.renameForPath(dir.filePath(name)), dir.filePath(expected)) << name.toStdString();
}

TEST(GlobalFunction, VideoPresetByModel)
{
    // iPhone7,x gives 3, iPhone6,1 and iPad5,4 give 2, iPad2,5 and iPad1,1 give 1. Older,
    // simulator, unknown and desktop model names, and the empty string, all give 0.
    const std::pair<const char*, int> cases[] = {
        {"iPhone7,2", 3}, {"iPhone7,1", 3}, {"iPhone6,1", 2}, {"iPad5,4", 2}, {"iPad2,5", 1},
        {"iPad1,1", 1},   {"iPhone3,1", 0}, {"x86_64", 0},    {"i386", 0},    {"iPhone99,9", 0},
        {"ThinkPad T14 Gen 3", 0}, {"Standard PC (Q35 + ICH9, 2009)", 0}, {"Raspberry Pi 4 Model B Rev 1.4", 0},
        {"Linux", 0}, {"", 0},
    };
    for (const auto& [model, preset] : cases)
        EXPECT_EQ(GlobalFunction::videoSettingForModel(model), preset) << model;
    // The machine running the tests is expected to map to 0.
    EXPECT_EQ(GlobalFunction::sharedGlobalFunction().getVideoSetting(), 0);
}

TEST(GlobalFunction, RecentGamesSurviveQuotesAndBackslashes)
{
    auto defaults = std::make_shared<UserDefaults>(QDir(testing_support::freshFolder("recent")).filePath("d.ini"));
    UserDefaults::setStandard(defaults);
    GlobalFunction& g = GlobalFunction::sharedGlobalFunction();

    GameData game;
    game.setGameId("7");
    // Quotes and backslashes in the fields check that escaping survives the stored round trip.
    game.setAppId("app\"1\\");
    game.setGameName("王者 \"荣耀\" \\ 2");
    game.setNeedToSync(1);
    g.saveRecentGame({game}, "player@example.com");
    g.saveRecentGame({}, "other");

    const std::optional<QList<GameData>> read = g.readRecentGame("player@example.com");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1);
    EXPECT_EQ(read->first(), game);
    ASSERT_TRUE(g.readRecentGame("other"));
    EXPECT_TRUE(g.readRecentGame("other")->isEmpty());
    EXPECT_FALSE(g.readRecentGame("stranger"));

    // The stored text keeps the member order and the text form of needToSync.
    const QString stored = defaults->dictionaryForKey("recentGame").value("player@example.com").toList().first().toString();
    EXPECT_TRUE(stored.startsWith("{\"appid\":")) << stored.toStdString();
    EXPECT_TRUE(stored.endsWith("\"needToSync\":\"1\"}")) << stored.toStdString();

    // Cleaning removes every account, so the earlier list now reads as nullopt.
    g.cleanRecentData();
    EXPECT_FALSE(g.readRecentGame("player@example.com"));
    UserDefaults::setStandard(nullptr);
}

TEST(GlobalFunction, LimitedTextKeepsCompositionAndSurrogatePairs)
{
    const QString twentyFive = QString(25, QChar('x'));
    // Only with both flags true is the 25-unit text kept whole; either flag false cuts it to the
    // limit of 20.
    EXPECT_EQ(GlobalFunction::limitedText(twentyFive, 20, true, true).size(), 25);
    EXPECT_EQ(GlobalFunction::limitedText(twentyFive, 20, false, true).size(), 20);
    EXPECT_EQ(GlobalFunction::limitedText(twentyFive, 20, true, false).size(), 20);
    EXPECT_EQ(GlobalFunction::limitedText("short", 20, false, false), "short");
    // "a" then an emoji (two UTF-16 units): a limit of 2 would split the pair.
    const QString emoji = QString("a") + QString::fromUcs4(U"\U0001F600") + "b";
    EXPECT_EQ(GlobalFunction::limitedText(emoji, 2, false, false), "a");
    EXPECT_EQ(GlobalFunction::limitedText(emoji, 3, false, false), emoji.left(3));
}

TEST(GlobalFunction, RunningProcessesFindAChildByName)
{
    QProcess child;
    // A sleeping child gives a known process id; it is killed right after the snapshot, so it is
    // alive while the list is taken.
    child.start("sleep", {"30"});
    ASSERT_TRUE(child.waitForStarted());
    const QString pid = QString::number(child.processId());
    const std::optional<QList<QVariantMap>> processes = GlobalFunction::sharedGlobalFunction().runningProcesses();
    child.kill();
    child.waitForFinished();
    ASSERT_TRUE(processes);
    bool found = false;
    for (const QVariantMap& p : *processes) {
        if (p.value("ProcessID").toString() == pid) {
            found = true;
            EXPECT_EQ(p.value("ProcessName").toString(), "sleep");
            EXPECT_GE(p.value("ProcessUseTime").toString().toDouble(), 0.0);
            EXPECT_LT(p.value("ProcessUseTime").toString().toDouble(), 60.0);
        }
    }
    EXPECT_TRUE(found);
    // Highest process id first.
    EXPECT_GT(processes->first().value("ProcessID").toLongLong(), processes->last().value("ProcessID").toLongLong());
}

} // namespace
