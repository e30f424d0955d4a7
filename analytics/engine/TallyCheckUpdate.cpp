/*
 * Asks the update service whether a newer application version exists and delivers the answer
 * either to a caller's delegate method or to a built-in alert. checkUpdate stores the three dialog
 * texts and then queues checkAppUpdateResult on the engine's otherQueue. That method posts to the
 * primary update host, tries the fallback host unless the engine is stopping, and hands any body
 * to excuteUpdate. excuteUpdate records the parsed reply and moves to the main thread, blocking
 * the worker until the delegate call or the alert setup finishes. Without an application key the
 * check is deferred through checkUpdateJobFlag_, and gotAppkey resumes it when
 * "svGotAppkeyNotification" arrives.
 */
#include "TallyCheckUpdate.h"

#include "SVANUtil.h"
#include "StelvixLog.h"
#include "TallyApp.h"
#include "TallyEngine.h"
#include "TallyFormPost.h"

#include <AlertView.h>
#include <NotificationCenter.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QUrl>

namespace stelvix {

namespace {

// Runs fn on the main thread and waits until it is done (at once when already there).
void onMainThreadAndWait(const std::function<void()>& fn)
{
    // Without a QCoreApplication there is no main thread to run on, and fn is dropped without
    // notice.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // A BlockingQueuedConnection issued from the receiver's own thread would deadlock, so on the
    // main thread fn runs directly.
    if (QThread::currentThread() == app->thread())
        fn();
    else
        QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

} // namespace

TallyCheckUpdate::TallyCheckUpdate(TallyEngine& engine)
    : engine_(engine)
    , context_(SVANUtil::mainThreadContext())
    , updateTitle_(localizedString("svUpdateTitle", QStringLiteral("有可用的新版本")))
    , updateCancelButtonTitle_(localizedString("svUpdateCancel", QStringLiteral("忽略此版本")))
    , updateOtherButtonTitles_(localizedString("svUpdateOK", QStringLiteral("访问 Store")))
{
    // The lambda captures this, and the destructor removes every observer registered under
    // context_, so the callback cannot run on a destroyed object.
    NotificationCenter::defaultCenter().addObserver(context_.get(), QStringLiteral("svGotAppkeyNotification"),
                                                    [this](const Notification&) { gotAppkey(); });
}

TallyCheckUpdate::~TallyCheckUpdate()
{
    NotificationCenter::defaultCenter().removeObserver(context_.get());
}

TallyCheckUpdate& TallyCheckUpdate::sharedInstance()
{
    return TallyEngine::shared().checkUpdate();
}

QString TallyCheckUpdate::localizedString(const char* key, const QString& defaultText)
{
    const QString translated = QCoreApplication::translate("Localizable", key);
    // translate returns the source text when no translation exists, so a result equal to the key
    // means untranslated and the default is used instead.
    return translated == QLatin1String(key) ? defaultText : translated;
}

void TallyCheckUpdate::checkUpdate()
{
    checkUpdate(updateTitle(), updateCancelButtonTitle(), updateOtherButtonTitles());
}

void TallyCheckUpdate::checkUpdate(const QString& title, const QString& cancelButtonTitle, const QString& otherButtonTitles)
{
    {
        std::lock_guard lock(mutex_);
        updateTitle_ = title;
        updateCancelButtonTitle_ = cancelButtonTitle;
        updateOtherButtonTitles_ = otherButtonTitles;
    }
    // Instead of sending, the deferred flag is flipped; gotAppkey runs the check only if it finds
    // the flag set.
    if (engine_.app().appid().isEmpty()) {
        toggleCheckUpdateJobFlag();
        return;
    }
    // The request runs on a pool thread, so this call returns before any network work starts.
    engine_.otherQueue().start([this] { checkAppUpdateResult(); });
}

void TallyCheckUpdate::checkUpdateWithDelegate(QObject* delegate, const QString& selector)
{
    // "appUpdate:" splits into two parts and ends with ':', so it is accepted; "appUpdate" (one
    // part) and "a:b:" (three parts) are refused.
    if (selector.split(u':').size() != 2 || !selector.endsWith(u':')) {
        qWarning().noquote() << "[Tally checkUpdate:selector] selector must have one parameter of NSDictionary * !";
        return;
    }
    {
        std::lock_guard lock(mutex_);
        updateDelegate_ = delegate;
        appUpdateSelector_ = selector;
    }
    checkUpdate();
}

void TallyCheckUpdate::gotAppkey()
{
    bool expected = true;
    // The compare-exchange clears the flag and runs the check only once, even if the notification
    // arrives twice or on two threads.
    if (checkUpdateJobFlag_.compare_exchange_strong(expected, false))
        checkUpdate();
}

void TallyCheckUpdate::toggleCheckUpdateJobFlag()
{
    checkUpdateJobFlag_ = !checkUpdateJobFlag_.load();
}

void TallyCheckUpdate::checkAppUpdateResult()
{
    // The fallback host is tried only when the primary returned no data, and a stopping engine
    // skips the second request.
    if (!checkAppUpdate(engine_.updateUrl()) && !engine_.isStopping())
        checkAppUpdate(engine_.updateFallbackUrl());
}

bool TallyCheckUpdate::checkAppUpdate(const QString& url)
{
    QString error;
    const std::optional<QByteArray> data = getData(url, &error);
    if (!data) {
        // A failure without error text is not logged.
        if (!error.isEmpty())
            debugLog(QStringLiteral("(Error    checkAppUpdate) %1").arg(error));
        return false;
    }
    excuteUpdate(*data);
    return true;
}

std::optional<QByteArray> TallyCheckUpdate::getData(const QString& url, QString* error) const
{
    return TallyFormPost::postContent(engine_, url + QStringLiteral("/api/check_app_update"), setAppUpdateData(),
                                      QStringLiteral("checkAppUpdate"), error);
}

QVariantMap TallyCheckUpdate::setAppUpdateData() const
{
    return {
        {QStringLiteral("package"), SVANUtil::appPackageNameString()},
        {QStringLiteral("current_version"), SVANUtil::appVersionString()},
        {QStringLiteral("appkey"), engine_.app().appid()},
        {QStringLiteral("sdk_type"), SVANUtil::sdkTypeString()},
        {QStringLiteral("sdk_version"), SVANUtil::sdkVersionString()},
        {QStringLiteral("type"), QStringLiteral("update")},
        {QStringLiteral("time"), SVANUtil::timeString()},
        {QStringLiteral("channel"), engine_.app().channel()},
    };
}

void TallyCheckUpdate::excuteUpdate(const QByteArray& data)
{
    const QString text = QString::fromUtf8(data);
    debugLog(QStringLiteral("(Response checkAppUpdate) %1").arg(text));
    QVariantMap info = SVANUtil::JSONValue(text).toMap();
    // current_version is overwritten with the local version, so the delegate or alert sees it even
    // if the reply carried its own value.
    info.insert(QStringLiteral("current_version"), SVANUtil::appVersionString());
    QPointer<QObject> delegate;
    QString selector;
    {
        std::lock_guard lock(mutex_);
        // Values are copied under the lock and the lock is released before the main-thread wait,
        // so a main-thread caller of the getters cannot deadlock against this worker.
        updateInfo_ = info;
        delegate = updateDelegate_;
        selector = appUpdateSelector_;
    }
    if (!selector.isEmpty()) {
        // A delegate that has gone away receives nothing.
        const QByteArray method = selector.chopped(1).toLatin1();
        onMainThreadAndWait([delegate, method, info] {
            if (delegate)
                QMetaObject::invokeMethod(delegate.data(), method.constData(), Qt::DirectConnection, Q_ARG(QVariantMap, info));
        });
        return;
    }
    const QVariant update = info.value(QStringLiteral("update"));
    // Only the string "YES" shows the alert; a boolean true or "yes" does not.
    if (update.typeId() == QMetaType::QString && update.toString() == QLatin1String("YES"))
        onMainThreadAndWait([this, info] { appUpdateWithAlert(info); });
}

void TallyCheckUpdate::appUpdateWithAlert(const QVariantMap& info)
{
    QString title;
    QString cancel;
    QString other;
    {
        std::lock_guard lock(mutex_);
        // The address is kept for the button handler, which reads it later through appHomeUrl. The
        // title is the stored title followed directly by the reply's version, with no separator.
        appHomeUrl_ = info.value(QStringLiteral("path")).toString();
        title = updateTitle_ + info.value(QStringLiteral("version")).toString();
        cancel = updateCancelButtonTitle_;
        other = updateOtherButtonTitles_;
    }
    auto* alert = new AlertView(title, info.value(QStringLiteral("update_log")).toString());
    // The QPointer makes a button pressed after this object's context_ is gone do nothing.
    QPointer<QObject> context = context_.get();
    alert->setCancelButtonTitle(cancel, [this, context] {
        if (context)
            alertViewClickedButtonAtIndex(0);
    });
    alert->addButtonWithTitle(other, [this, context] {
        if (context)
            alertViewClickedButtonAtIndex(1);
    });
    alert->show();
}

void TallyCheckUpdate::alertViewClickedButtonAtIndex(int index)
{
    // Only the second button (index 1) opens the stored address; cancel does nothing.
    if (index == 1)
        QDesktopServices::openUrl(QUrl(appHomeUrl()));
}

QString TallyCheckUpdate::description() const
{
    std::lock_guard lock(mutex_);
    return QStringLiteral("<TallyCheckUpdate:   appHomeUrl=%1, updateTitle=%2, updateCancelButtonTitle=%3, updateOtherButtonTitles=%4, "
                          "updateDelegate=%5, appUpdateSelector=%6>")
        .arg(appHomeUrl_, updateTitle_, updateCancelButtonTitle_, updateOtherButtonTitles_,
             updateDelegate_ ? QString::asprintf("%p", static_cast<void*>(updateDelegate_.data())) : QStringLiteral("(null)"),
             appUpdateSelector_.isEmpty() ? QStringLiteral("0x0") : appUpdateSelector_);
}

QString TallyCheckUpdate::appHomeUrl() const { std::lock_guard lock(mutex_); return appHomeUrl_; }
QString TallyCheckUpdate::updateTitle() const { std::lock_guard lock(mutex_); return updateTitle_; }
QString TallyCheckUpdate::updateCancelButtonTitle() const { std::lock_guard lock(mutex_); return updateCancelButtonTitle_; }
QString TallyCheckUpdate::updateOtherButtonTitles() const { std::lock_guard lock(mutex_); return updateOtherButtonTitles_; }
QVariantMap TallyCheckUpdate::updateInfo() const { std::lock_guard lock(mutex_); return updateInfo_; }
QObject* TallyCheckUpdate::updateDelegate() const { std::lock_guard lock(mutex_); return updateDelegate_.data(); }
QString TallyCheckUpdate::appUpdateSelector() const { std::lock_guard lock(mutex_); return appUpdateSelector_; }

} // namespace stelvix
