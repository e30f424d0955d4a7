/*
 * Builds the game picker of the video form and handles its picks. viewDidLoad lays out the search
 * bar, the recent and hot tab buttons with their sliding indicator, a two-page paging scroll view
 * and 26 letter buttons. It then fills the first page with the account's recent games and starts
 * the hot-game request, whose answer fills the second page. Game labels and letter buttons are
 * told apart by integer tags from separate bases, which gameSelect and search map back to list
 * indexes. A letter or a typed keyword opens a results screen; a picked game moves to the front of
 * the recent list, goes to the form and closes the picker.
 */
#include "SearchGameViewController.h"

#include "Animation.h"
#include "Button.h"
#include "ChoiceGameViewController.h"
#include "FillingVideInfoViewController.h"
#include "GlobalFunction.h"
#include "HotGameService.h"
#include "NavigationController.h"
#include "ScreenScaffold.h"
#include "ScrollView.h"
#include "SearchBar.h"
#include "UserDefaults.h"

#include <QDebug>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>

namespace {

const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
constexpr int kScreenWidth = 320;
// A user-entered game has no site identity: it is told apart by its name.
const QString kUserGameAppId = QStringLiteral("2807");

// An entry counts as user-entered when it has no app id at all or carries the shared user-game id;
// updateRecentGame compares such entries by name instead of by id.
bool isUserEnteredGame(const GameData& game)
{
    return game.appId().isNull() || game.appId() == kUserGameAppId;
}

} // namespace

SearchGameViewController::SearchGameViewController()
{
    setObjectName(QStringLiteral("SearchGameViewController"));
}

SearchGameViewController::~SearchGameViewController()
{
    // Picks only change the in-memory list; this is where that list is written back for the
    // account.
    updateUserDefalt();
    // The QPointer is null if the service object has already been destroyed, so only a live
    // service is cancelled and deleted.
    if (hotGameService_) {
        hotGameService_->cancel();
        delete hotGameService_;
    }
}

// Recent games are stored per account, keyed by the name kept under "account" in user defaults.
QString SearchGameViewController::accountName()
{
    return UserDefaults::standard().stringForKey(QStringLiteral("account"));
}

void SearchGameViewController::viewDidLoad()
{
    GlobalFunction& global = GlobalFunction::sharedGlobalFunction();
    auto* background = new QWidget(this);
    background->setGeometry(0, 0, 320, 568);
    background->setStyleSheet(QStringLiteral("background: rgb(30, 34, 42);"));

    header_ = ScreenScaffold::header(this, QStringLiteral("选择游戏"), [this] { back(); });
    content_ = ScreenScaffold::content(this);

    searchView_ = new QWidget(content_);
    searchView_->setObjectName(QStringLiteral("searchView"));
    searchView_->setGeometry(0, 0, 320, 44);
    searchBar_ = new SearchBar(searchView_);
    searchBar_->setObjectName(QStringLiteral("searchBar"));
    searchBar_->setGeometry(0, 0, 260, 44);
    searchBar_->setPlaceholder(QStringLiteral("搜索游戏"));
    auto* searchButton = new Button(searchView_);
    searchButton->setObjectName(QStringLiteral("searchButton"));
    searchButton->setGeometry(260, 0, 60, 44);
    searchButton->setTitle(QStringLiteral("搜索"));
    connect(searchButton, &Button::clicked, this, &SearchGameViewController::searchButtonAction);

    buttonView_ = new QWidget(content_);
    buttonView_->setObjectName(QStringLiteral("buttonView"));
    buttonView_->setGeometry(0, 44, 320, 44);
    auto* recentButton = new Button(buttonView_);
    recentButton->setGeometry(0, 0, 160, 40);
    recentButton->setTitle(QStringLiteral("最近玩的"));
    connect(recentButton, &Button::clicked, this, &SearchGameViewController::recentButtonAction);
    auto* hotButton = new Button(buttonView_);
    hotButton->setGeometry(160, 0, 160, 40);
    hotButton->setTitle(QStringLiteral("热门游戏"));
    connect(hotButton, &Button::clicked, this, &SearchGameViewController::hotButtonAction);
    buttonStatusView_ = new QWidget(buttonView_);
    buttonStatusView_->setObjectName(QStringLiteral("buttonStatusView"));
    buttonStatusView_->setGeometry(35, 40, 90, 4);
    buttonStatusView_->setStyleSheet(QStringLiteral("background: rgb(255, 140, 0);"));

    contentScrollView_ = new ScrollView(content_);
    contentScrollView_->setObjectName(QStringLiteral("contentScrollView"));
    contentScrollView_->setGeometry(0, 88, 320, 190);

    buttonArrayView_ = new QWidget(content_);
    buttonArrayView_->setObjectName(QStringLiteral("buttonArrayView"));
    buttonArrayView_->setGeometry(0, 290, 320, 4 * 48);
    // The 26 letters go in rows of 7, and row i / 7 is created the first time one of its letters
    // needs it. Letters 0–6 go to row0 and letters 21–25 to row3, giving the 4 rows the strip is
    // sized for.
    for (int i = 0; i < kLetters.size(); ++i) {
        auto* row = buttonArrayView_->findChild<QWidget*>(QStringLiteral("row%1").arg(i / 7), Qt::FindDirectChildrenOnly);
        if (!row) {
            row = new QWidget(buttonArrayView_);
            row->setObjectName(QStringLiteral("row%1").arg(i / 7));
            row->setGeometry(0, (i / 7) * 48, 320, 48);
        }
        auto* button = new Button(row);
        button->setObjectName(QStringLiteral("button%1").arg(kLetters.at(i)));
        button->setTitle(QString(kLetters.at(i)));
        // layout reads this 48-pixel height to centre the 40-pixel buttons vertically in their
        // row.
        button->resize(44, 48);
        buttonArray_.append(button);
    }

    // The order matters. layout needs the letter buttons to exist and sets the scroll view's
    // content size before any labels are added, and initData must fill the recent list before
    // appendRecentGame draws it.
    layout();
    initData();
    appendRecentGame();
    requestHotGame();
    connect(searchBar_, &SearchBar::searchButtonClicked, this, &SearchGameViewController::searchBarSearchButtonClicked);
    global.initSearchBar(searchBar_);
}

void SearchGameViewController::layout()
{
    // cellWidth is 320 / 7 = 45 by integer division, so letter i sits at x = (45 - 44) / 2 + (i %
    // 7) * 45; for example, i = 9 lands at 90.
    const int cellWidth = kScreenWidth / 7;
    // With the 48-pixel height set in viewDidLoad, y = (48 - 40) / 2 = 4. The list must not be
    // empty here.
    const int y = (buttonArray_.first()->height() - 40) / 2;
    for (int i = 0; i < buttonArray_.size(); ++i) {
        Button* button = buttonArray_[i];
        // Each click passes its own button, whose tag (100 + index) search turns back into the
        // letter.
        connect(button, &Button::clicked, this, [this, button] { search(button); });
        button->setTag(kLetterTagBase + i);
        button->setGeometry((cellWidth - 44) / 2 + (i % 7) * cellWidth, y, 44, 40);
        button->setTitleColor(Qt::white);
        button->setBackgroundImageNamed(QStringLiteral("字母bg.png"), {Button::Highlighted});
    }

    const QRect page = getGamesFrame();
    contentScrollView_->setPagingEnabled(true);
    contentScrollView_->setShowsHorizontalScrollIndicator(false);
    contentScrollView_->setShowsVerticalScrollIndicator(false);
    // The content holds two pages side by side: recent games at x 0 and hot games at x 320, each
    // page the scroll view's width.
    contentScrollView_->setContentSize(QSizeF(page.width() * 2, contentScrollView_->height()));
    connect(contentScrollView_, &ScrollView::didEndDecelerating, this,
            &SearchGameViewController::scrollViewDidEndDecelerating);
}

QRect SearchGameViewController::getGamesFrame() const
{
    // On system 7 and later the page starts 20 pixels higher, and addGameLabel adds the same 20
    // back, so label rows start at y 0 either way.
    const int y = GlobalFunction::systemVersion() >= 7.0 ? -20 : 0;
    return QRect(0, y, kScreenWidth, contentScrollView_->height());
}

void SearchGameViewController::initData()
{
    hotGameArray_.clear();
    // A missing stored list yields an empty one.
    recentGameArray_ = GlobalFunction::sharedGlobalFunction().readRecentGame(accountName()).value_or(QList<GameData>());
}

void SearchGameViewController::appendRecentGame()
{
    addGameLabel(getGamesFrame(), recentGameArray_, kRecentTagBase);
}

void SearchGameViewController::requestHotGame()
{
    // The service is parented to this controller and reports back through serviceFinished or
    // serviceFailed.
    hotGameService_ = new HotGameService(this);
    hotGameService_->setDelegate(this);
    hotGameService_->start();
}

void SearchGameViewController::addGameLabel(const QRect& page, const QList<GameData>& games, int tagBase)
{
    // With the 190-pixel scroll view, 190 / 5 = 38, so rows are 35 high and at most 10 labels fill
    // 5 rows, or 175 pixels.
    const int rowHeight = std::min(35, page.height() / 5);
    const int yOffset = GlobalFunction::systemVersion() >= 7.0 ? 20 : 0;
    const int half = kScreenWidth / 2;
    // Labels go two per row: even indexes sit 10 pixels from the page's left edge, odd ones 10
    // pixels right of its middle. For example, index 3 goes on row 1 at x page.x() + 170.
    for (int i = 0; i < std::min<int>(games.size(), kMaxLabels); ++i) {
        // Labels live in the content view so they scroll with their page, and gameLabel finds them
        // there by name.
        auto* label = new QLabel(games[i].gameName(), contentScrollView_->contentView());
        label->setGeometry(page.x() + (i % 2 == 0 ? 10 : half + 10), yOffset + page.y() + (i / 2) * rowHeight, half,
                           rowHeight);
        // The tag is tagBase plus the game's index, for example 2003 for the fourth hot game.
        initGameLabel(label, tagBase + i);
        label->show();
    }
}

void SearchGameViewController::initGameLabel(QLabel* label, int index)
{
    QFont font = label->font();
    font.setPixelSize(14);
    label->setFont(font);
    // White on #707070 is 4.9:1, readable at 14 pixels (the lighter CSS grey gives 3.9:1).
    label->setStyleSheet(QStringLiteral("color: white; background: #707070;"));
    label->setAlignment(Qt::AlignCenter);
    const QFontMetrics metrics(font);
    const int maxWidth = (kScreenWidth - 30) / 2;
    // The width is the text's advance plus 8, capped at (320 - 30) / 2 = 145 so two labels fit a
    // row; the height is the font's height plus 4.
    label->resize(std::min(metrics.horizontalAdvance(label->text()) + 8, maxWidth), metrics.height() + 4);
    // eventFilter reads the "tag" property on a release, and the object name carries the same
    // number for gameLabel.
    label->setProperty("tag", index);
    label->setObjectName(QStringLiteral("gameLabel%1").arg(index));
    label->installEventFilter(this);
}

QLabel* SearchGameViewController::gameLabel(int tag) const
{
    return contentScrollView_ ? contentScrollView_->contentView()->findChild<QLabel*>(QStringLiteral("gameLabel%1").arg(tag))
                              : nullptr;
}

bool SearchGameViewController::eventFilter(QObject* watched, QEvent* event)
{
    // A mouse release on any watched object with a "tag" property counts as a pick and is
    // consumed; every other event goes to the base filter.
    if (event->type() == QEvent::MouseButtonRelease && watched->property("tag").isValid()) {
        gameSelect(watched->property("tag").toInt());
        return true;
    }
    return ViewController::eventFilter(watched, event);
}

void SearchGameViewController::mouseReleaseEvent(QMouseEvent* event)
{
    // A tap on the picker's own background takes focus away from the search field.
    searchBar_->resignFirstResponder();
    ViewController::mouseReleaseEvent(event);
}

void SearchGameViewController::updateRecentGame(const GameData& game)
{
    // Only the first matching entry is removed. Whether an entry is user-entered is judged from
    // the stored entry, not the new game: a stored user game matches by name, any other by app id.
    for (int i = 0; i < recentGameArray_.size(); ++i) {
        const GameData& entry = recentGameArray_[i];
        const bool same = isUserEnteredGame(entry) ? entry.gameName() == game.gameName() : entry.appId() == game.appId();
        if (same) {
            recentGameArray_.removeAt(i);
            break;
        }
    }
    // The game goes first whether or not an older entry was found, and the list is not shortened
    // here.
    recentGameArray_.insert(0, game);
}

void SearchGameViewController::updateUserDefalt()
{
    GlobalFunction::sharedGlobalFunction().saveRecentGame(recentGameArray_, accountName());
}

void SearchGameViewController::gameSelect(int tag)
{
    std::optional<GameData> game;
    // Tags 1000–1999 index the recent list and tags from 2000 up index the hot list, each checked
    // against its list's length. For example, 1003 selects recent game 3 only if at least four are
    // stored.
    if (tag >= kRecentTagBase && tag < kHotTagBase && tag - kRecentTagBase < recentGameArray_.size())
        game = recentGameArray_.at(tag - kRecentTagBase);
    else if (tag >= kHotTagBase && tag - kHotTagBase < hotGameArray_.size())
        game = hotGameArray_.at(tag - kHotTagBase);
    // An unknown or stale tag selects nothing and leaves the picker open.
    if (!game) {
        qWarning() << "******* WARNING : UNDEFINED tag";
        return;
    }
    // The recent list is updated before the form is told and the picker pops, so the destructor
    // saves this pick.
    updateRecentGame(*game);
    // The form is held by a QPointer, so a form that is already gone is skipped.
    if (fillingVideInfoViewController_)
        fillingVideInfoViewController_->SelectGame(*game);
    back();
}

void SearchGameViewController::back()
{
    // Outside a navigation controller nothing happens.
    if (NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void SearchGameViewController::recentButtonAction()
{
    // Both tab actions scroll to their page and slide the indicator to its tab over 0.25 seconds;
    // for the recent tab the indicator goes to x 35.
    contentScrollView_->setContentOffset(QPointF(0, 0), true);
    Animation::animate(0.25, {Animation::frame(buttonStatusView_, buttonStatusView_->geometry().translated(35 - buttonStatusView_->x(), 0))},
                       {}, this);
}

void SearchGameViewController::hotButtonAction()
{
    // The hot page starts one scroll-view width in, and the indicator moves to x 153.
    contentScrollView_->setContentOffset(QPointF(contentScrollView_->width(), 0), true);
    Animation::animate(0.25, {Animation::frame(buttonStatusView_, buttonStatusView_->geometry().translated(153 - buttonStatusView_->x(), 0))},
                       {}, this);
}

void SearchGameViewController::scrollViewDidEndDecelerating()
{
    // The offset divided by the page width truncates to the page number, for example 320 / 320 =
    // 1. Re-running the tab action keeps the indicator in step with a swipe.
    const int page = int(contentScrollView_->contentOffset().x() / contentScrollView_->width());
    if (page == 0)
        recentButtonAction();
    else
        hotButtonAction();
}

void SearchGameViewController::search(Button* letterButton)
{
    // Letter tags run from 100, so tag 102 searches "C"; a tag outside the letters' range does
    // nothing.
    const int index = letterButton->tag() - kLetterTagBase;
    if (index >= 0 && index < kLetters.size())
        pushResults(QString(kLetters.at(index)));
}

void SearchGameViewController::searchButtonAction()
{
    // An empty search field starts no search.
    if (!searchBar_->text().isEmpty())
        pushResults(searchBar_->text());
}

void SearchGameViewController::searchBarSearchButtonClicked()
{
    qInfo() << "search clicked";
    // For Return in the field, focus leaves the field first, then the same check runs as for the
    // search button.
    searchBar_->resignFirstResponder();
    searchButtonAction();
}

void SearchGameViewController::pushResults(const QString& keyword)
{
    // Without a navigation controller no results screen is made.
    NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    auto results = makeViewController<ChoiceGameViewController>();
    results->setFillingVideInfoViewController(fillingVideInfoViewController_);
    results->setSearchGameViewController(this);
    // Pushing loads the results' view, which puts a keyword already set into its search bar.
    results->startSearch(keyword);
    navigation->pushViewController(results, true);
}

void SearchGameViewController::serviceFinished(ServiceBase* service)
{
    // Reports from any other service are ignored.
    if (service != hotGameService_)
        return;
    // A code other than 1 counts as a failure: an alert shows and the hot list keeps what it had.
    if (service->code() != 1) {
        GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(QStringLiteral("获取热门游戏失败"), this);
        return;
    }
    hotGameArray_ = hotGameService_->hotGameArray();
    // hotGameArray_ takes every successful answer, but labels are added only for the first, so a
    // second answer cannot stack labels on the hot page.
    if (hotPageBuilt_)
        return;
    hotPageBuilt_ = true;
    // The page frame is shifted by one page width to put the labels on the second page, tagged
    // from 2000.
    addGameLabel(getGamesFrame().translated(getGamesFrame().width(), 0), hotGameArray_, kHotTagBase);
}

void SearchGameViewController::serviceFailed(ServiceBase* service, const ServiceError& error)
{
    if (service == hotGameService_)
        service->CommonErrorNotice(error, this, QStringLiteral("获取热门游戏失败"));
}
