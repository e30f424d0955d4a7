#pragma once

#include "SVANTerminate.h"

#include <QHash>
#include <QList>
#include <QString>

#include <mutex>

namespace stelvix {

class TallyEngine;

// Measures how long named pages stay open; finished page views ride in the next terminate record.
// A session keeps its most recent page views within a fixed share of the cache file's bound; the
// older ones are counted and left out, so that no session outgrows the cache (or an envelope).
class TallyPageView {
public:
    explicit TallyPageView(TallyEngine& engine);

    static TallyPageView& sharedInstance();

    void beginLogPageView(const QString& pageName);
    void endLogPageView(const QString& pageName);
    // Records a page seen for the given seconds; names that are blank and views under 1 s are dropped.
    void logPageView(const QString& pageName, qint64 seconds);

    QList<SVANTerminate::PageView> pageViews() const;
    QHash<QString, double> pageViewsHash() const;
    // The finished page views, leaving none.
    QList<SVANTerminate::PageView> takePageViews();
    // Finished page views of an earlier process, put before this process's own.
    void restorePageViews(const QList<SVANTerminate::PageView>& pageViews);

    // What one session's page views may take of the cache file.
    qint64 maxSessionBytes() const;
    // An upper bound of what a page view takes in the cache file, whichever its form there.
    static qint64 cachedBytes(const SVANTerminate::PageView& view);

private:
    // Drops the oldest page views beyond the session's share; called with mutex_ held.
    void keepWithinShare();

    TallyEngine& engine_;
    mutable std::mutex mutex_;
    QList<SVANTerminate::PageView> pageViews_;
    qint64 pageViewsBytes_ = 0;
    qint64 leftOut_ = 0; // page views of this session dropped for the share
    QHash<QString, double> pageViewsHash_;
};

} // namespace stelvix
