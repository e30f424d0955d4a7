/*
 * Builds the in-app web page under the shared header: a web view between the header and a bottom
 * toolbar, a 2 px progress bar over its top edge, and back, reload and forward buttons.
 * viewDidLoad wires the engine's load signals to webViewProgress and updateButtonStatus, then
 * loads url_. It then asks the page for the engine's user agent so the combined agent can be
 * registered and applied to the profile. Back and forward act only when the history allows it, and
 * lastLoadFailed_, set at each finished load, decides whether reload asks for the address again.
 */
#include "HelpViewController.h"

#include "Animation.h"
#include "Button.h"
#include "FormWidgets.h"
#include "GlobalFunction.h"
#include "MainQueue.h"
#include "NavigationController.h"
#include "ProgressView.h"
#include "ScreenScaffold.h"
#include "UserDefaults.h"

#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>

namespace {
// User-default key under which the combined agent is registered.
const QString kUserAgentKey = QStringLiteral("UserAgent");
constexpr int kToolbarHeight = 44;
} // namespace

HelpViewController::HelpViewController()
{
    setObjectName(QStringLiteral("HelpViewController"));
}

HelpViewController::~HelpViewController() = default;

void HelpViewController::viewDidLoad()
{
    setTitle(titleText_);
    ScreenScaffold::background(this);
    header_ = ScreenScaffold::header(this, titleText_, [this] { back(); });

    webView_ = new QWebEngineView(this);
    webView_->setObjectName(QStringLiteral("webView"));
    // Fills the 320x568 canvas between the 64 px header and the 44 px toolbar, 568 - 64 - 44 = 460
    // px high, before adaptViewPositionAndSize adjusts it.
    webView_->setGeometry(0, 64, 320, 568 - 64 - kToolbarHeight);
    // A page that cannot be loaded stays empty, as the in-app page always did.
    webView_->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    GlobalFunction::sharedGlobalFunction().adaptViewPositionAndSize(webView_);

    progressView_ = new ProgressView(this);
    progressView_->setObjectName(QStringLiteral("progressView"));
    progressView_->setGeometry(0, 64, 320, 2);
    // The bar starts invisible; webViewProgress fades it in when a load starts.
    Animation::setAlpha(progressView_, 0.0);
    buildToolbar();
    // Wired before load() so the first load's signals reach the bar and the buttons.
    connectProgress();

    webView_->load(QUrl(url_));
    registerUserAgent();
    // A fresh view has no history yet, so both arrows start disabled.
    updateButtonStatus();
}

void HelpViewController::buildToolbar()
{
    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("toolbar"));
    toolbar->setGeometry(0, 568 - kToolbarHeight, 320, kToolbarHeight);
    toolbar->setAttribute(Qt::WA_StyledBackground);
    toolbar->setStyleSheet(QStringLiteral("#toolbar { background: rgba(0, 0, 0, 160); }"));
    previousPaceButton_ = FormWidgets::linkButton(toolbar, QRect(10, 0, 60, kToolbarHeight), QStringLiteral("后退"));
    previousPaceButton_->setObjectName(QStringLiteral("previousPaceButton"));
    refreshPageButton_ = FormWidgets::linkButton(toolbar, QRect(130, 0, 60, kToolbarHeight), QStringLiteral("刷新"));
    refreshPageButton_->setObjectName(QStringLiteral("refreshPageButton"));
    nextPageButton_ = FormWidgets::linkButton(toolbar, QRect(250, 0, 60, kToolbarHeight), QStringLiteral("前进"));
    nextPageButton_->setObjectName(QStringLiteral("nextPageButton"));
    // The .data() calls turn the guarded pointers into plain Button pointers for the initializer
    // list.
    for (Button* button : {previousPaceButton_.data(), refreshPageButton_.data(), nextPageButton_.data()})
        button->setTitleColor(QColor(255, 255, 255, 90), Button::Disabled);
    connect(previousPaceButton_, &Button::clicked, this, [this] { previousPageAction(); });
    connect(refreshPageButton_, &Button::clicked, this, [this] { refreshPageAction(); });
    connect(nextPageButton_, &Button::clicked, this, [this] { nextPageAction(); });
}

// The engine reports the start, the steps and the end of every load; the bar follows them.
void HelpViewController::connectProgress()
{
    connect(webView_, &QWebEngineView::loadStarted, this, [this] { webViewProgress(0.0); });
    connect(webView_, &QWebEngineView::loadProgress, this, [this](int percent) {
        // 0 and 100 are skipped because loadStarted and loadFinished already report the two ends;
        // passing 100 here would schedule a second fade-out.
        if (percent > 0 && percent < 100)
            webViewProgress(percent / 100.0);
    });
    connect(webView_, &QWebEngineView::loadFinished, this, [this](bool ok) {
        lastLoadFailed_ = !ok;
        webViewProgress(1.0);
        updateButtonStatus();
    });
    // The engine may commit a navigation to its history only after reporting the load finished;
    // the commit changes the address.
    connect(webView_, &QWebEngineView::urlChanged, this, [this] { updateButtonStatus(); });
}

void HelpViewController::registerUserAgent()
{
    const QPointer<QWebEngineView> view(webView_);
    // The answer arrives later, possibly after the view is gone. The QPointer copy is tested
    // before the profile is touched, while the default is registered either way.
    webView_->page()->runJavaScript(QStringLiteral("navigator.userAgent"), [view](const QVariant& result) {
        const QString engineAgent = result.toString();
        // An empty result registers nothing and leaves the profile's agent as it is.
        if (engineAgent.isEmpty())
            return;
        const QString agent = combinedUserAgent(engineAgent);
        UserDefaults::standard().registerDefaults({{kUserAgentKey, agent}});
        if (view)
            view->page()->profile()->setHttpUserAgent(agent);
    });
}

QString HelpViewController::combinedUserAgent(const QString& engineAgent)
{
    // Example: an engine agent "E" with an application agent "A" gives "E A". Fed "E A" again, the
    // trailing " A" is chopped first, so the result stays "E A".
    const QString application = GlobalFunction::sharedGlobalFunction().protocalUserAgent();
    QString engine = engineAgent;
    // A profile already set to the combined agent reports it back; it is not appended twice.
    if (engine.endsWith(QLatin1Char(' ') + application))
        engine.chop(application.size() + 1);
    return QStringLiteral("%1 %2").arg(engine, application);
}

void HelpViewController::back()
{
    if (NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void HelpViewController::updateButtonStatus()
{
    QWebEngineHistory* history = webView_->history();
    previousPaceButton_->setEnabled(history->canGoBack());
    nextPageButton_->setEnabled(history->canGoForward());
}

void HelpViewController::previousPageAction()
{
    if (webView_->history()->canGoBack())
        webView_->back();
}

void HelpViewController::nextPageAction()
{
    if (webView_->history()->canGoForward())
        webView_->forward();
}

void HelpViewController::refreshPageAction()
{
    // The engine keeps no entry for a page that failed to load: ask for its address again.
    if (lastLoadFailed_)
        webView_->load(webView_->url().isEmpty() ? QUrl(url_) : webView_->url());
    else
        webView_->reload();
}

void HelpViewController::webViewProgress(double progress)
{
    const QPointer<ProgressView> bar(progressView_);
    if (progress <= 0.0) {
        Animation::animate(kFadeSeconds, {Animation::alpha(bar, 1.0)}, {}, bar);
    } else if (progress >= 1.0) {
        // bar->progress() still holds the previous value here, since setProgress runs below. A bar
        // left at 0.6 waits 0.4 s before fading, and a bar already full fades at once.
        const double delay = std::max(0.0, 1.0 - double(bar->progress()));
        mainQueue().after(delay, bar, [bar] {
            // A load that started in the meantime keeps the bar.
            if (bar->progress() >= 1.0f)
                Animation::animate(kFadeSeconds, {Animation::alpha(bar, 0.0)}, {}, bar);
        });
    }
    // Set after the branches, so the delay above uses the old value and the delayed check sees
    // this one.
    bar->setProgress(float(progress));
}
