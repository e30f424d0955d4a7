#pragma once

#include "TallySocialOperation.h"
#include "TallySocialWeibo.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>

namespace stelvix {

class TallyEngine;

// Reports that content was shared to social platforms: one request to the share-log service per
// call, answered to a completion block on the main thread. Requests run two at a time.
class TallySocialAnalytics : public TallySocialOperationDelegate {
public:
    // The parsed answer (invalid when none) and the error (empty on success).
    using Completion = std::function<void(const QVariant& answer, const QString& error)>;

    explicit TallySocialAnalytics(TallyEngine& engine);
    ~TallySocialAnalytics() override;

    static TallySocialAnalytics& sharedInstance();

    // An empty list or key is refused with a console line.
    void postWeiboCounts(const QList<TallySocialWeibo>& weibos, const QString& appKey, const QString& topic, Completion completion);
    void postPlatform(const QStringList& platforms, const QString& appKey, const QStringList& users, const QStringList& weiboIds,
                      const QString& topic, const QByteArray& paramData, Completion completion);
    // The request address for those values (the key and the listed texts percent-escaped).
    QString requestAddress(const QStringList& platforms, const QString& appKey, const QStringList& users,
                           const QStringList& weiboIds, const QString& topic) const;
    // The elements joined with ","; a null text with a console line for an empty list.
    static QString convertArrayToString(const QStringList& list);

    void TallyOperate_Finish(TallySocialOperation& operation, const QByteArray& data, const QString& error) override;

    QThreadPool& operationQueue() { return operationQueue_; }

private:
    TallyEngine& engine_;
    std::unique_ptr<QObject> context_;
    std::mutex mutex_;
    Completion completion_;
    QThreadPool operationQueue_;
};

} // namespace stelvix
