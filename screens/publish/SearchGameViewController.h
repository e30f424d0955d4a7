#pragma once

#include "GameData.h"
#include "HotGameService.h"
#include "ServiceBaseDelegate.h"
#include "ViewController.h"

#include <QList>
#include <QPointer>

class Button;
class FillingVideInfoViewController;
class QLabel;
class ScrollView;
class SearchBar;

// The game picker of the video form: the user's recent games and the site's hot games on two
// pages, 26 letter buttons and a search bar. A pick is remembered among the recent games (per
// account, saved when the picker goes away) and handed to the form.
class SearchGameViewController : public ViewController, public ServiceBaseDelegate {
    Q_OBJECT
public:
    static constexpr int kRecentTagBase = 1000;
    static constexpr int kHotTagBase = 2000;
    static constexpr int kLetterTagBase = 100;
    static constexpr int kMaxLabels = 10;

    SearchGameViewController();
    ~SearchGameViewController() override;

    void setFillingVideInfoViewController(FillingVideInfoViewController* form) { fillingVideInfoViewController_ = form; }
    FillingVideInfoViewController* fillingVideInfoViewController() const { return fillingVideInfoViewController_; }

    const QList<GameData>& recentGameArray() const { return recentGameArray_; }
    const QList<GameData>& hotGameArray() const { return hotGameArray_; }
    const QList<Button*>& buttonArray() const { return buttonArray_; }
    SearchBar* searchBar() const { return searchBar_; }
    ScrollView* contentScrollView() const { return contentScrollView_; }
    QWidget* buttonStatusView() const { return buttonStatusView_; }
    // The game labels shown, by tag.
    QLabel* gameLabel(int tag) const;

    // The new game goes first; an entry of the same game leaves its old place.
    void updateRecentGame(const GameData& game);
    void updateUserDefalt();

    void search(Button* letterButton);
    void searchButtonAction();
    void searchBarSearchButtonClicked();
    void recentButtonAction();
    void hotButtonAction();
    void gameSelect(int tag);
    void scrollViewDidEndDecelerating();
    void back();

    void serviceFinished(ServiceBase* service) override;
    void serviceFailed(ServiceBase* service, const ServiceError& error) override;

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layout();
    void initData();
    void appendRecentGame();
    void requestHotGame();
    QRect getGamesFrame() const;
    void addGameLabel(const QRect& page, const QList<GameData>& games, int tagBase);
    void initGameLabel(QLabel* label, int index);
    void pushResults(const QString& keyword);
    static QString accountName();

    QList<GameData> recentGameArray_;
    QList<GameData> hotGameArray_;
    QList<Button*> buttonArray_;
    QPointer<HotGameService> hotGameService_;
    QPointer<FillingVideInfoViewController> fillingVideInfoViewController_;
    bool hotPageBuilt_ = false;

    QWidget* header_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* searchView_ = nullptr;
    SearchBar* searchBar_ = nullptr;
    QWidget* buttonView_ = nullptr;
    QWidget* buttonStatusView_ = nullptr;
    ScrollView* contentScrollView_ = nullptr;
    QWidget* buttonArrayView_ = nullptr;
};
