/*
 * Times named pages and keeps the finished page views for the session's terminate record, bounded
 * in bytes. beginLogPageView and endLogPageView pair up through pageViewsHash_, which holds start
 * times keyed by name. endLogPageView hands the elapsed whole seconds to logPageView, which
 * appends to pageViews_. Each addition adds its estimated size to pageViewsBytes_ and trims the
 * oldest views past the session's share, and takePageViews hands the list over and resets the
 * counts. mutex_ guards this state, and cache writes are scheduled after it is released.
 */
#include "TallyPageView.h"

#include "SVANUtil.h"
#include "StelvixLog.h"
#include "TallyEngine.h"
#include "TallyInternal.h"

#include <QDebug>

namespace stelvix {

namespace {
// One session's page views may fill this part of the cache file; the rest stays for the records
// of other sessions, so that a long session never pushes them out.
constexpr qint64 sessionShareDivisor = 4;
// The CBOR framing of one page view: a map with the keys "name" and "seconds" (or a pair), the
// name's length and a 64-bit number.
constexpr qint64 pageViewFramingBytes = 32;
} // namespace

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
    // A second begin for the same name replaces the earlier start time.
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
    // Measured outside the lock; the whole seconds go through qint32 before logPageView checks
    // them.
    logPageView(pageName, qint32(SVANUtil::wholeSeconds(engine_.now() - start)));
}

void TallyPageView::logPageView(const QString& pageName, qint64 seconds)
{
    debugLog(QStringLiteral("(logPageView) %1 %2 ").arg(pageName).arg(seconds));
    if (pageName.trimmed().isEmpty() || seconds < 1)
        return;
    {
        std::lock_guard lock(mutex_);
        const SVANTerminate::PageView view{pageName, seconds};
        pageViews_.append(view);
        pageViewsBytes_ += cachedBytes(view);
        keepWithinShare();
    }
    engine_.store().scheduleCacheWrite();
}

void TallyPageView::restorePageViews(const QList<SVANTerminate::PageView>& pageViews)
{
    if (pageViews.isEmpty())
        return;
    {
        std::lock_guard lock(mutex_);
        // Earlier views go first, so trimming drops them before this process's own.
        pageViews_ = pageViews + pageViews_;
        for (const SVANTerminate::PageView& view : pageViews)
            pageViewsBytes_ += cachedBytes(view);
        keepWithinShare();
    }
    engine_.store().scheduleCacheWrite();
}

qint64 TallyPageView::maxSessionBytes() const
{
    // Example: a 4194304-byte cache bound gives 1048576 bytes for one session's page views.
    return engine_.maxCacheBytes() / sessionShareDivisor;
}

qint64 TallyPageView::cachedBytes(const SVANTerminate::PageView& view)
{
    // Example: "Home" counts 4 + 32 = 36 bytes.
    return view.name.toUtf8().size() + pageViewFramingBytes;
}

void TallyPageView::keepWithinShare()
{
    const qint64 share = maxSessionBytes();
    if (pageViewsBytes_ <= share)
        return;
    // Warns only for the first drop in a session; takePageViews resets leftOut_.
    if (leftOut_ == 0)
        qWarning().noquote() << QStringLiteral("Stelvix: the session's page views reached %1 bytes: the oldest are left out").arg(share);
    // Drops from the front, where the oldest views are, until the total fits or the list is empty.
    while (pageViewsBytes_ > share && !pageViews_.isEmpty()) {
        pageViewsBytes_ -= cachedBytes(pageViews_.takeFirst());
        ++leftOut_;
    }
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
    if (leftOut_ > 0)
        qWarning().noquote() << QStringLiteral("Stelvix: the session ends with its %1 most recent page views; %2 older ones were left out")
                                    .arg(pageViews_.size())
                                    .arg(leftOut_);
    pageViewsBytes_ = 0;
    leftOut_ = 0;
    return std::exchange(pageViews_, {});
}

} // namespace stelvix
