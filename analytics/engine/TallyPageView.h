#pragma once

#include "SVANTerminate.h"

#include <QHash>
#include <QList>
#include <QString>

#include <mutex>

namespace stelvix {

class TallyEngine;

// Measures how long named pages stay open; finished page views ride in the next terminate record.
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

private:
    TallyEngine& engine_;
    mutable std::mutex mutex_;
    QList<SVANTerminate::PageView> pageViews_;
    QHash<QString, double> pageViewsHash_;
};

} // namespace stelvix
