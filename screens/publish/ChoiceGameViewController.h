/*
 * Declares the game search results screen. It acts as its own table data source and delegate and
 * as the delegate of its SearchGameService, and it exposes its widgets and results through
 * getters.
 */
#pragma once

#include "GameData.h"
#include "SearchGameService.h"
#include "ServiceBaseDelegate.h"
#include "TableView.h"
#include "ViewController.h"

#include <QList>
#include <QPointer>

#include <optional>

class Button;
class FillingVideInfoViewController;
class QLabel;
class SearchBar;
class SearchGameViewController;
class TextField;

// The game search results: games of the mobile-game site matching a keyword, and a dialog to
// enter a game by name ("我要新建") when the site has none.
class ChoiceGameViewController : public ViewController,
                                 public ServiceBaseDelegate,
                                 public TableViewDataSource,
                                 public TableViewDelegate {
    Q_OBJECT
public:
    // Upper bound on table rows. Results beyond it stay in gameArray_ but are not shown.
    static constexpr int kMaxRows = 50;
    // Scroll overshoot in pixels: past the bottom it shows the notice strip, past the top it hides
    // it.
    static constexpr int kNoticeScrollDistance = 40;

    ChoiceGameViewController();
    ~ChoiceGameViewController() override;

    // Optional. When set, the chosen game is passed to this form and navigation pops back to it.
    void setFillingVideInfoViewController(FillingVideInfoViewController* form) { fillingVideInfoViewController_ = form; }
    // Optional. When set, it receives the chosen game as a recent game.
    void setSearchGameViewController(SearchGameViewController* picker) { searchGameViewController_ = picker; }
    // Set by startSearch and cleared by viewDidLoad after it fills the search bar.
    QString keyword() const { return keyword_; }
    const QList<GameData>& gameArray() const { return gameArray_; }

    void startSearch(const QString& keyword);
    void searchButtonAction();
    void searchBarSearchButtonClicked();
    void showCreateView();
    void createConfirmAction();
    void createCancleAction();
    void showNoticeView();
    void hideNoticeView();
    void scrollViewDidScroll();
    void back();

    int numberOfRowsInSection(TableView* table, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
    void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;

    void serviceFinished(ServiceBase* service) override;
    void serviceFailed(ServiceBase* service, const ServiceError& error) override;

    TableView* gameTableView() const { return gameTableView_; }
    SearchBar* searchBar() const { return searchBar_; }
    QWidget* createView() const { return createView_; }
    QWidget* createViewBg() const { return createViewBg_; }
    QWidget* noticeView() const { return noticeView_; }
    TextField* gameName() const { return gameName_; }
    QLabel* createLabel() const { return createLabel_; }
    Button* createComfirmBtn() const { return createComfirmBtn_; }

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildCreateView();
    void chooseGame(const GameData& game);

    QList<GameData> gameArray_;
    // The table's frame before the notice strip shortened it. It stays empty until the strip is
    // first shown.
    std::optional<QRect> tableFrame_;
    // The current search. It becomes null when the service object is deleted, and answers from any
    // other service are ignored.
    QPointer<SearchGameService> searchGameService_;
    // Held as QPointers, so a deleted picker or form is skipped rather than called.
    QPointer<SearchGameViewController> searchGameViewController_;
    QPointer<FillingVideInfoViewController> fillingVideInfoViewController_;
    QString keyword_;

    QWidget* header_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* searchView_ = nullptr;
    SearchBar* searchBar_ = nullptr;
    QLabel* tipView_ = nullptr;
    TableView* gameTableView_ = nullptr;
    QWidget* noticeView_ = nullptr;
    QLabel* createLabel_ = nullptr;
    QWidget* createViewBg_ = nullptr;
    QWidget* createView_ = nullptr;
    TextField* gameName_ = nullptr;
    Button* createComfirmBtn_ = nullptr;
};
