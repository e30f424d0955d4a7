/*
 * Tests the game picker and its search-results screen, each reached from a form pushed in SetUp,
 * against a fake server that gives an empty category list and three hot games. An account is set
 * in UserDefaults so recent games are read and saved per account. pushPicker links the picker to
 * the form and waits for the hot games, and results() gives the results screen when it is on top,
 * or null. TearDown drops the picker pointer and the form and clears saved recent games so lists
 * do not leak between tests.
 */
#include "PublishFixture.h"

#include "Button.h"
#include "ChoiceGameViewController.h"
#include "FillingVideInfoViewController.h"
#include "GlobalFunction.h"
#include "SearchBar.h"
#include "SearchGameViewController.h"
#include "TableView.h"
#include "TextField.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

namespace {

// Same shape as the form tests' helper: fixed game id 52350, sync flag 1, and the given app id.
GameData game(const QString& name, const QString& appId)
{
    GameData g;
    g.setGameName(name);
    g.setGameId("52350");
    g.setAppId(appId);
    g.setNeedToSync(1);
    return g;
}

// Names in order, so whole lists compare in one check.
QStringList names(const QList<GameData>& games)
{
    QStringList list;
    for (const GameData& g : games)
        list << g.gameName();
    return list;
}

// Builds {"code":1, key:[...]} with ids 100+i and names 游戏i; with count 3 the ids are 100 to 102.
// A chosen game's id becomes the form's appId, so the second hot game gives "101".
QByteArray gameList(const char* key, int count)
{
    QJsonArray games;
    for (int i = 0; i < count; ++i)
        games.append(QJsonObject{{"id", QString::number(100 + i)}, {"name", QStringLiteral("游戏%1").arg(i)}});
    return QJsonDocument(QJsonObject{{"code", 1}, {key, games}}).toJson(QJsonDocument::Compact);
}

} // namespace

class GamePickerTest : public PublishFixture {
protected:
    void SetUp() override
    {
        PublishFixture::SetUp();
        server.answer("GET /api/mobile.php?action=gameNav", FakeResponse::json(R"({})"));
        server.answer("/?q=durnix/api/all_games/2", FakeResponse::json(gameList("hot_games", 3)));
        // The account the picker reads and saves its recent games under.
        UserDefaults::standard().setObject("account", QStringLiteral("a@b.c"));
        form = makeViewController<FillingVideInfoViewController>();
        navigation->pushViewController(form, false);
        ASSERT_TRUE(testing_support::waitUntil([this] { return !form->parentCategoryDataArray().isEmpty(); }));
    }

    void TearDown() override
    {
        // Only drops the guarded pointer; the picker itself belongs to the navigation stack.
        picker.clear();
        form.reset();
        GlobalFunction::sharedGlobalFunction().cleanRecentData();
        PublishFixture::TearDown();
    }

    void pushPicker()
    {
        auto made = makeViewController<SearchGameViewController>();
        picker = made.get();
        made->setFillingVideInfoViewController(form.get());
        navigation->pushViewController(made, false);
        // Waits until all three hot games from SetUp's answer have loaded.
        ASSERT_TRUE(testing_support::waitUntil([this] { return picker->hotGameArray().size() == 3; }));
    }

    ChoiceGameViewController* results() const
    {
        return dynamic_cast<ChoiceGameViewController*>(navigation->topViewController());
    }

    std::shared_ptr<FillingVideInfoViewController> form;
    // Nulls itself when the picker is destroyed, which tests use to know the recent list has been
    // saved.
    QPointer<SearchGameViewController> picker;
};

TEST_F(GamePickerTest, RecentGamesMoveToTheFrontAndMatchByAppIdOrByNameForUserGames)
{
    pushPicker();
    struct Step {
        GameData chosen;
        QStringList expected;
    };
    // Each choice moves to the front. Site games match by app id, so "A改名" with id 1 replaces "A".
    // App id 2807 marks a user game, matched by name only: "B" with 2807 is added beside site "B",
    // and choosing "自建" again moves its entry up.
    const QList<Step> steps = {
        {game("A", "1"), {"A"}},
        {game("B", "2"), {"B", "A"}},
        {game("A改名", "1"), {"A改名", "B"}},            // same site game, other name
        {game("自建", "2807"), {"自建", "A改名", "B"}},
        {game("B", "2807"), {"B", "自建", "A改名", "B"}}, // a user game never matches a site game
        {game("自建", "2807"), {"自建", "B", "A改名", "B"}},
    };
    for (const Step& step : steps) {
        picker->updateRecentGame(step.chosen);
        EXPECT_EQ(names(picker->recentGameArray()), step.expected) << step.chosen.gameName().toStdString();
    }
}

TEST_F(GamePickerTest, AllRecentGamesAreKeptPerAccountAndTheFirstTenShown)
{
    QList<GameData> many;
    // Twelve games with app ids 1 to 12, saved before the picker opens, plus one list under
    // another account.
    for (int i = 0; i < 12; ++i)
        many << game(QStringLiteral("g%1").arg(i), QString::number(i + 1));
    GlobalFunction::sharedGlobalFunction().saveRecentGame(many, "a@b.c");
    GlobalFunction::sharedGlobalFunction().saveRecentGame({game("other", "99")}, "x@y.z");
    pushPicker();
    EXPECT_EQ(picker->recentGameArray().size(), 12);
    // Recent chips use tags 1000 plus index and only the first ten get one, so 1009 exists and
    // 1010 does not; hot chips use 2000 plus index.
    EXPECT_TRUE(picker->gameLabel(1009));
    EXPECT_FALSE(picker->gameLabel(1010));
    EXPECT_EQ(picker->gameLabel(1000)->text(), "g0");
    EXPECT_EQ(picker->gameLabel(2002)->text(), "游戏2");

    // Choosing a hot game: the form hears of it, the picker pops and saves the list.
    picker->gameSelect(2001);
    ui_testing::runUntilMainQueueIdle();
    EXPECT_EQ(form->categoryTextField()->text(), "手机游戏>游戏1");
    EXPECT_EQ(form->appId(), "101");
    EXPECT_EQ(stack().last(), "FillingVideInfoViewController");
    ASSERT_TRUE(testing_support::waitUntil([this] { return picker.isNull(); })); // saved as it goes away
    const auto saved = GlobalFunction::sharedGlobalFunction().readRecentGame("a@b.c");
    ASSERT_TRUE(saved);
    // Twelve kept plus the new one at the front; none are dropped.
    EXPECT_EQ(saved->size(), 13);
    EXPECT_EQ(saved->first().gameName(), "游戏1");
    // The other account's list is untouched.
    EXPECT_EQ(names(*GlobalFunction::sharedGlobalFunction().readRecentGame("x@y.z")), QStringList({"other"}));
}

// WCAG contrast of two colours (1 to 21).
double contrast(const QColor& a, const QColor& b)
{
    // Each sRGB channel is linearised and weighted into a relative luminance; the ratio puts 0.05
    // on both sides, so white on black gives 1.05 / 0.05 = 21.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The game chips' white names stand out from their background at 4.5:1 or more, as drawn.
TEST_F(GamePickerTest, GameChipsAreReadable)
{
    pushPicker();
    for (int tag : {2000, 2001}) { // hot games; recent ones are drawn alike
        QLabel* chip = picker->gameLabel(tag);
        ASSERT_TRUE(chip) << tag;
        const QImage drawn = chip->grab().toImage();
        // The pixel at (1, 1) is taken as the chip's background.
        const QColor background = drawn.pixelColor(1, 1);
        QColor text = background;
        // The brightest pixel by grey value is taken as the text colour, and it must be pure
        // white.
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (qGray(drawn.pixel(x, y)) > qGray(text.rgb()))
                    text = drawn.pixelColor(x, y);
        EXPECT_EQ(text, QColor(Qt::white)) << tag;
        EXPECT_GE(contrast(text, background), 4.5) << tag << " on " << background.name().toStdString();
    }
}

TEST_F(GamePickerTest, UndefinedTagsAndHotGameFailuresChangeNothing)
{
    // The hot-games request fails with code 0, so the picker shows its error banner.
    server.answer("/?q=durnix/api/all_games/2", FakeResponse::json(R"({"code":0})"));
    auto made = makeViewController<SearchGameViewController>();
    picker = made.get();
    navigation->pushViewController(made, false);
    ASSERT_TRUE(testing_support::waitUntil([&] { return ui_testing::bannerTexts(made.get()).contains("获取热门游戏失败"); }));
    // Tag 5 maps to no chip, and 1000 to no recent game since none are saved; neither leaves the
    // picker.
    picker->gameSelect(5);
    picker->gameSelect(1000);
    EXPECT_EQ(stack().last(), "SearchGameViewController");
}

TEST_F(GamePickerTest, LetterButtonsSearchTheSiteAndResultsShowAtMostFifty)
{
    server.answer("/?q=durnix/api/all_games/2/B", FakeResponse::json(gameList("data", 80)));
    pushPicker();
    // Twenty-six letter buttons, tagged 100 plus index, so the second one is 101.
    ASSERT_EQ(picker->buttonArray().size(), 26);
    Button* b = picker->buttonArray()[1];
    EXPECT_EQ(b->tag(), 101);
    // Buttons of 44x40 centred in 45x48 cells: x = (45 - 44) / 2 + 45 = 45 in integer division, y
    // = (48 - 40) / 2 = 4.
    EXPECT_EQ(b->geometry(), QRect((45 - 44) / 2 + 45, (48 - 40) / 2, 44, 40));
    b->click();
    ASSERT_TRUE(results());
    ASSERT_TRUE(testing_support::waitUntil([this] { return results()->gameArray().size() == 80; }));
    // The keyword reaches the results before their view loads, which shows it in the bar.
    EXPECT_EQ(results()->searchBar()->text(), QStringLiteral("B"));
    EXPECT_TRUE(results()->keyword().isEmpty());
    // All 80 results are held but the table shows at most 50 rows.
    EXPECT_EQ(results()->gameTableView()->numberOfRowsInSection(0), 50);
    EXPECT_FALSE(results()->gameTableView()->isHidden());
    EXPECT_TRUE(results()->noticeView()->isHidden());

    // Choosing a row goes back to the form with the game.
    results()->didSelectRowAtIndexPath(results()->gameTableView(), IndexPath::forRow(3));
    ui_testing::runUntilMainQueueIdle();
    EXPECT_EQ(stack().last(), "FillingVideInfoViewController");
    EXPECT_EQ(form->appId(), "103");
}

TEST_F(GamePickerTest, NoResultsOfferANewGameWhoseNameMustNotBeEmpty)
{
    // An empty result list for "zz" makes the results screen show its notice instead of the table.
    server.answer("/?q=durnix/api/all_games/2/zz", FakeResponse::json(gameList("data", 0)));
    pushPicker();
    picker->searchBar()->setText("zz");
    picker->searchBarSearchButtonClicked();
    ASSERT_TRUE(results());
    ASSERT_TRUE(testing_support::waitUntil([this] { return !results()->noticeView()->isHidden(); }));
    EXPECT_TRUE(results()->gameTableView()->isHidden());
    EXPECT_EQ(results()->searchBar()->text(), QStringLiteral("zz"));

    results()->showCreateView();
    // Confirming with no name keeps the create view open.
    results()->createConfirmAction();
    EXPECT_FALSE(results()->createView()->isHidden());
    results()->gameName()->setText("我的游戏");
    results()->createConfirmAction();
    ui_testing::runUntilMainQueueIdle();
    EXPECT_EQ(stack().last(), "FillingVideInfoViewController");
    EXPECT_EQ(form->categoryName(), "我的游戏");
    EXPECT_EQ(form->categoryId(), "52350");
    // A game made by the user gets app id 2807 and the same fixed game id 52350.
    EXPECT_EQ(form->appId(), "2807");
    ASSERT_TRUE(testing_support::waitUntil([this] { return picker.isNull(); }));
    const auto recent = GlobalFunction::sharedGlobalFunction().readRecentGame("a@b.c");
    ASSERT_TRUE(recent && !recent->isEmpty());
    // The new game is saved at the front of the account's recent list.
    EXPECT_EQ(recent->first().gameName(), "我的游戏");
}

TEST_F(GamePickerTest, TheSearchBarLosesItsBackground)
{
    pushPicker();
    // The search bar's child named SearchBarBackground must be gone.
    EXPECT_FALSE(picker->searchBar()->findChild<QWidget*>("SearchBarBackground"));
}

TEST_F(GamePickerTest, PageButtonsScrollAndMoveTheMarker)
{
    pushPicker();
    picker->hotButtonAction();
    ui_testing::runUntilMainQueueIdle();
    // The hot page puts the marker at x 153 and scrolls one page width; the recent page puts it at
    // 35 and scrolls back to 0.
    EXPECT_EQ(picker->buttonStatusView()->x(), 153);
    EXPECT_EQ(picker->contentScrollView()->contentOffset().x(), picker->contentScrollView()->width());
    picker->recentButtonAction();
    ui_testing::runUntilMainQueueIdle();
    EXPECT_EQ(picker->buttonStatusView()->x(), 35);
    EXPECT_EQ(picker->contentScrollView()->contentOffset().x(), 0);
}
