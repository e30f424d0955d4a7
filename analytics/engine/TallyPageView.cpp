#include "TallyPageView.h"

#include "SVANUtil.h"
#include "StelvixLog.h"
#include "TallyEngine.h"
#include "TallyInternal.h"

namespace stelvix {

TallyPageView::TallyPageView(TallyEngine& engine)
    : engine_(engine)
{
}

TallyPageView& TallyPageView::sharedInstance()
{
    return TallyEngine::shared().pageViews();
}

void TallyPageView::beginLogPageView(const QString& pageName)
{
    if (pageName.isEmpty())
        return;
    std::lock_guard lock(mutex_);
    pageViewsHash_.insert(pageName, engine_.now());
}

void TallyPageView::endLogPageView(const QString& pageName)
{
    double start = 0;
    {
        std::lock_guard lock(mutex_);
        const auto found = pageViewsHash_.constFind(pageName);
        if (found == pageViewsHash_.cend())
            return;
        start = found.value();
        pageViewsHash_.remove(pageName);
    }
    logPageView(pageName, qint32(SVANUtil::wholeSeconds(engine_.now() - start)));
}

void TallyPageView::logPageView(const QString& pageName, qint64 seconds)
{
    debugLog(QStringLiteral("(logPageView) %1 %2 ").arg(pageName).arg(seconds));
    if (pageName.trimmed().isEmpty() || seconds < 1)
        return;
    {
        std::lock_guard lock(mutex_);
        pageViews_.append({pageName, seconds});
    }
    engine_.store().scheduleCacheWrite();
}

void TallyPageView::restorePageViews(const QList<SVANTerminate::PageView>& pageViews)
{
    if (pageViews.isEmpty())
        return;
    {
        std::lock_guard lock(mutex_);
        pageViews_ = pageViews + pageViews_;
    }
    engine_.store().scheduleCacheWrite();
}

QList<SVANTerminate::PageView> TallyPageView::pageViews() const
{
    std::lock_guard lock(mutex_);
    return pageViews_;
}

QHash<QString, double> TallyPageView::pageViewsHash() const
{
    std::lock_guard lock(mutex_);
    return pageViewsHash_;
}

QList<SVANTerminate::PageView> TallyPageView::takePageViews()
{
    std::lock_guard lock(mutex_);
    return std::exchange(pageViews_, {});
}

} // namespace stelvix
