#pragma once

#include "ViewController.h"
#include "Button.h"
#include "ProgressView.h"

#include <QWebEngineView>

#include <QPointer>


// The in-app web page: the presenter sets a title and an address; the page shows it with back,
// forward and reload buttons and a thin load-progress bar under the header.
class HelpViewController : public ViewController {
    Q_OBJECT
public:
    HelpViewController();
    ~HelpViewController() override;

    QString titleText() const { return titleText_; }
    void setTitleText(const QString& text) { titleText_ = text; }
    QString url() const { return url_; }
    void setUrl(const QString& url) { url_ = url; }

    QWebEngineView* webView() const { return webView_; }
    Button* previousPaceButton() const { return previousPaceButton_; }
    Button* refreshPageButton() const { return refreshPageButton_; }
    Button* nextPageButton() const { return nextPageButton_; }
    ProgressView* progressView() const { return progressView_; }
    QWidget* header() const { return header_; }

    void back();
    void updateButtonStatus();
    void previousPageAction();
    void nextPageAction();
    void refreshPageAction();
    // The load progress of the page, 0.0 to 1.0: fades the bar in at the start and out at the end.
    void webViewProgress(double progress);

    // The user agent the page's later requests carry: the web engine's own agent followed by the
    // application's, as registered under the user default "UserAgent".
    static QString combinedUserAgent(const QString& engineAgent);

    static constexpr double kFadeSeconds = 0.27;

protected:
    void viewDidLoad() override;

private:
    void buildToolbar();
    void connectProgress();
    void registerUserAgent();

    QString titleText_;
    QString url_;
    QWidget* header_ = nullptr;
    QPointer<QWebEngineView> webView_;
    QPointer<Button> previousPaceButton_;
    QPointer<Button> refreshPageButton_;
    QPointer<Button> nextPageButton_;
    QPointer<ProgressView> progressView_;
    bool lastLoadFailed_ = false;
};
