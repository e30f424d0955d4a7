/*
 * Shows the games a keyword search finds in a table, and lets the user pick one or make one up by
 * name in a modal dialog. startSearch replaces any running SearchGameService, and serviceFinished
 * accepts only the answer of the current one, filling gameArray_ for the table data-source
 * methods. A chosen game goes to the search picker and the video-info form when they are set, then
 * the screen pops back. A notice strip appears at the bottom when a search finds nothing or the
 * list is pulled past its end. It shortens the table, and tableFrame_ remembers the full size for
 * restoring it.
 */
#include "ChoiceGameViewController.h"

#include "Button.h"
#include "DesktopKeys.h"
#include "FillingVideInfoViewController.h"
#include "GameTableViewCell.h"
#include "GlobalFunction.h"
#include "NavigationController.h"
#include "ScreenScaffold.h"
#include "SearchBar.h"
#include "SearchGameService.h"
#include "SearchGameViewController.h"
#include "TextField.h"
#include "UiImage.h"

#include <QLabel>
#include <QMouseEvent>

ChoiceGameViewController::ChoiceGameViewController()
{
    setObjectName(QStringLiteral("ChoiceGameViewController"));
}

ChoiceGameViewController::~ChoiceGameViewController()
{
    // QPointer is null once the service object is gone, so only a live service is cancelled and
    // deleted.
    if (searchGameService_) {
        searchGameService_->cancel();
        delete searchGameService_;
    }
}

void ChoiceGameViewController::viewDidLoad()
{
    GlobalFunction& global = GlobalFunction::sharedGlobalFunction();
    auto* background = new QWidget(this);
    // Fixed 320 by 568 coordinates, like the other frames on this screen.
    background->setGeometry(0, 0, 320, 568);
    background->setStyleSheet(QStringLiteral("background: rgb(30, 34, 42);"));

    header_ = ScreenScaffold::header(this, QStringLiteral("选择游戏"), [this] { back(); });
    content_ = ScreenScaffold::content(this);

    // The new-game button lives in the header, so the dialog can be opened whether or not results
    // are shown.
    auto* newButton = new Button(header_);
    newButton->setObjectName(QStringLiteral("newGameButton"));
    newButton->setGeometry(265, 8, 46, 28);
    newButton->setImageNamed(QStringLiteral("新建btn.png"));
    connect(newButton, &Button::clicked, this, &ChoiceGameViewController::showCreateView);

    searchView_ = new QWidget(content_);
    searchView_->setObjectName(QStringLiteral("searchView"));
    searchView_->setGeometry(0, 0, 320, 44);
    searchBar_ = new SearchBar(searchView_);
    searchBar_->setObjectName(QStringLiteral("searchBar"));
    searchBar_->setGeometry(0, 0, 260, 44);
    auto* searchButton = new Button(searchView_);
    searchButton->setObjectName(QStringLiteral("searchButton"));
    searchButton->setGeometry(260, 0, 60, 44);
    searchButton->setTitle(QStringLiteral("搜索"));
    connect(searchButton, &Button::clicked, this, &ChoiceGameViewController::searchButtonAction);

    tipView_ = new QLabel(QStringLiteral("找不到你玩的游戏？"), content_);
    tipView_->setObjectName(QStringLiteral("tipView"));
    tipView_->setGeometry(0, 44, 320, 24);
    tipView_->setAlignment(Qt::AlignCenter);
    tipView_->setStyleSheet(QStringLiteral("color: rgb(170, 170, 170);"));

    // The table starts 68 px down, below the 44 px search row and the 24 px tip, and is 436 px
    // high. showNoticeView shortens it by the strip's 44 px to 392.
    gameTableView_ = new TableView(content_);
    gameTableView_->setObjectName(QStringLiteral("gameTableView"));
    gameTableView_->setGeometry(0, 68, 320, 436);
    gameTableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    gameTableView_->setDataSource(this);
    gameTableView_->setDelegate(this);
    connect(gameTableView_, &ScrollView::didScroll, this, &ChoiceGameViewController::scrollViewDidScroll);

    // The strip overlays the table's last 44 px (460 to 504) and starts hidden.
    noticeView_ = new QWidget(content_);
    noticeView_->setObjectName(QStringLiteral("noticeView"));
    noticeView_->setGeometry(0, 460, 320, 44);
    noticeView_->setStyleSheet(QStringLiteral("#noticeView { background: rgb(50, 54, 62); }"));
    createLabel_ = new QLabel(noticeView_);
    createLabel_->setObjectName(QStringLiteral("createLabel"));
    createLabel_->setGeometry(0, 0, 320, 44);
    createLabel_->setAlignment(Qt::AlignCenter);
    createLabel_->setText(QStringLiteral("我要新建"));
    QFont underlined = createLabel_->font();
    underlined.setUnderline(true);
    createLabel_->setFont(underlined);
    createLabel_->setStyleSheet(QStringLiteral("color: white;"));
    // The label is not a button, so eventFilter turns a mouse release on it into opening the
    // dialog.
    createLabel_->installEventFilter(this);

    // The dialog and strip start hidden and gameArray_ starts empty, so no rows show until a
    // search answers.
    buildCreateView();
    createView_->hide();
    createViewBg_->hide();
    noticeView_->hide();
    gameArray_.clear();

    connect(searchBar_, &SearchBar::searchButtonClicked, this, &ChoiceGameViewController::searchBarSearchButtonClicked);
    global.initSearchBar(searchBar_);
    // A keyword given to startSearch before the view loaded is put into the search bar here and
    // then cleared, so keyword() returns empty until the next search.
    if (!keyword_.isEmpty()) {
        searchBar_->setText(keyword_);
        keyword_.clear();
    }
}

void ChoiceGameViewController::buildCreateView()
{
    // The dimming layer and dialog are children of the screen, not of content_, so they cover the
    // header too. showCreateView raises them above it.
    createViewBg_ = new QWidget(this);
    createViewBg_->setObjectName(QStringLiteral("createViewBg"));
    createViewBg_->setGeometry(0, 0, 320, 568);
    createViewBg_->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 150);"));

    createView_ = new QWidget(this);
    createView_->setObjectName(QStringLiteral("createView"));
    createView_->setGeometry(30, 170, 260, 160);
    createView_->setStyleSheet(QStringLiteral("#createView { background: rgb(240, 240, 240); border-radius: 6px; }"));
    auto* title = new QLabel(QStringLiteral("新建游戏"), createView_);
    title->setGeometry(0, 10, 260, 24);
    title->setAlignment(Qt::AlignCenter);
    gameName_ = new TextField(createView_);
    gameName_->setObjectName(QStringLiteral("gameName"));
    gameName_->setGeometry(20, 50, 220, 36);
    gameName_->setPlaceholderText(QStringLiteral("请输入游戏名称"));
    auto* cancel = new Button(createView_);
    cancel->setGeometry(20, 106, 100, 40);
    cancel->setTitle(QStringLiteral("取消"));
    cancel->setTitleColor(Qt::black);
    // Cancel only hides the dialog; a name already typed stays in the field for the next opening.
    connect(cancel, &Button::clicked, this, &ChoiceGameViewController::createCancleAction);
    DesktopKeys::setRole(cancel, DesktopKeys::Role::Cancel);
    createComfirmBtn_ = new Button(createView_);
    createComfirmBtn_->setObjectName(QStringLiteral("createComfirmBtn"));
    createComfirmBtn_->setGeometry(140, 106, 100, 40);
    createComfirmBtn_->setTitle(QStringLiteral("确定"));
    createComfirmBtn_->setTitleColor(Qt::black);
    connect(createComfirmBtn_, &Button::clicked, this, &ChoiceGameViewController::createConfirmAction);
}

void ChoiceGameViewController::startSearch(const QString& keyword)
{
    keyword_ = keyword;
    // An earlier search is dropped first. serviceFinished and serviceFailed compare against
    // searchGameService_, so a replaced search could not update the results anyway.
    if (searchGameService_) {
        searchGameService_->cancel();
        delete searchGameService_;
    }
    searchGameService_ = new SearchGameService(keyword, this);
    searchGameService_->setDelegate(this);
    searchGameService_->start();
}

void ChoiceGameViewController::searchButtonAction()
{
    // An empty search bar starts nothing and keeps the current results.
    if (!searchBar_->text().isEmpty())
        startSearch(searchBar_->text());
}

void ChoiceGameViewController::searchBarSearchButtonClicked()
{
    qInfo() << "search clicked";
    // The keyboard is dismissed before the search starts.
    searchBar_->resignFirstResponder();
    searchButtonAction();
}

void ChoiceGameViewController::back()
{
    if (NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Results

int ChoiceGameViewController::numberOfRowsInSection(TableView*, int)
{
    // Caps the rows at kMaxRows: 120 found games show as 50 rows. didSelectRowAtIndexPath still
    // checks against the whole list.
    return std::min<int>(gameArray_.size(), kMaxRows);
}

TableViewCell* ChoiceGameViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& path)
{
    // Only a newly made cell gets the selected background; a reused cell already has it.
    auto* cell = qobject_cast<GameTableViewCell*>(table->dequeueReusableCellWithIdentifier(GameTableViewCell::reuseIdentifier));
    if (!cell) {
        cell = new GameTableViewCell;
        cell->setSelectedBackgroundImage(UiImage::named(QStringLiteral("选择bg2.png")));
    }
    // Only rows inside gameArray_ get a game name.
    if (path.row < gameArray_.size())
        cell->gameName()->setText(gameArray_.at(path.row).gameName());
    return cell;
}

void ChoiceGameViewController::didSelectRowAtIndexPath(TableView*, const IndexPath& path)
{
    // Negative or out-of-range rows are ignored.
    if (path.row >= 0 && path.row < gameArray_.size())
        chooseGame(gameArray_.at(path.row));
}

void ChoiceGameViewController::chooseGame(const GameData& game)
{
    // The picker and form receive the game before any pop, so they hold it when they show again.
    if (searchGameViewController_)
        searchGameViewController_->updateRecentGame(game);
    if (fillingVideInfoViewController_)
        fillingVideInfoViewController_->SelectGame(game);
    NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    // With a form set, navigation pops straight back to it past any screens in between; otherwise
    // only this screen is popped.
    if (fillingVideInfoViewController_)
        navigation->popToViewController(fillingVideInfoViewController_, true);
    else
        navigation->popViewControllerAnimated(true);
}

void ChoiceGameViewController::serviceFinished(ServiceBase* service)
{
    // Answers from a service other than the current one are ignored.
    if (service != searchGameService_)
        return;
    // Any code other than 1 shows an error alert from the top and keeps the previous results.
    if (service->code() != 1) {
        GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(QStringLiteral("搜索游戏失败"), this);
        return;
    }
    gameArray_ = searchGameService_->searchGameArray();
    // The strip is shown first and hidden again only when there are results. An empty result
    // therefore leaves the strip up and the table hidden, and a non-empty one restores the saved
    // full frame.
    showNoticeView();
    if (!gameArray_.isEmpty()) {
        hideNoticeView();
        gameTableView_->show();
    } else {
        gameTableView_->hide();
    }
    gameTableView_->reloadData();
}

void ChoiceGameViewController::serviceFailed(ServiceBase* service, const ServiceError& error)
{
    // Failures of a replaced search are ignored.
    if (service == searchGameService_)
        service->CommonErrorNotice(error, this, QStringLiteral("搜索游戏失败"));
}

// The notice strip and the new-game dialog

void ChoiceGameViewController::showNoticeView()
{
    // Returning while the strip is visible keeps tableFrame_ from being overwritten with the
    // already shortened frame.
    if (!noticeView_->isHidden())
        return;
    tableFrame_ = gameTableView_->geometry();
    gameTableView_->setGeometry(tableFrame_->adjusted(0, 0, 0, -noticeView_->height()));
    noticeView_->show();
}

void ChoiceGameViewController::hideNoticeView()
{
    noticeView_->hide();
    // tableFrame_ stays empty until the strip is first shown, so hiding before that leaves the
    // table's frame as it is.
    if (tableFrame_)
        gameTableView_->setGeometry(*tableFrame_);
}

void ChoiceGameViewController::scrollViewDidScroll()
{
    const QPointF offset = gameTableView_->contentOffset();
    // Scrolling past the bottom by more than 40 px shows the strip. With content 1000 px high and
    // the table 436 px high, offset 605 gives 1041 > 1040 and shows it, while offset 604 does not.
    if (offset.y() + gameTableView_->height() > gameTableView_->contentSize().height() + kNoticeScrollDistance)
        showNoticeView();
    else if (offset.y() <= -kNoticeScrollDistance)
        hideNoticeView();
}

void ChoiceGameViewController::showCreateView()
{
    createViewBg_->show();
    // The dimming layer is raised first and the dialog after it, so the dialog ends up on top.
    createViewBg_->raise();
    createView_->show();
    createView_->raise();
}

void ChoiceGameViewController::createCancleAction()
{
    createView_->hide();
    createViewBg_->hide();
}

void ChoiceGameViewController::createConfirmAction()
{
    const QString name = gameName_->text();
    // An empty name does nothing and the dialog stays open.
    if (name.isEmpty())
        return;
    // The made-up game gets fixed id values and a need-to-sync flag of 1. The dialog is not hidden
    // here, because chooseGame leaves the screen.
    GameData game;
    game.setGameName(name);
    game.setGameId(QStringLiteral("52350"));
    game.setAppId(QStringLiteral("2807"));
    game.setNeedToSync(1);
    chooseGame(game);
}

bool ChoiceGameViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == createLabel_ && event->type() == QEvent::MouseButtonRelease) {
        showCreateView();
        // Returning true stops the release from reaching the label.
        return true;
    }
    return ViewController::eventFilter(watched, event);
}

void ChoiceGameViewController::mouseReleaseEvent(QMouseEvent* event)
{
    // A click on empty space takes focus from both the search bar and the dialog's name field.
    searchBar_->resignFirstResponder();
    gameName_->clearFocus();
    ViewController::mouseReleaseEvent(event);
}
