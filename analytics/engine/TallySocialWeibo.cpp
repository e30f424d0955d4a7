/*
 * Holds one share target and renders it as a JSON fragment for logs.
 */
#include "TallySocialWeibo.h"

#include "SVANUtil.h"

#include <QDebug>

namespace stelvix {

TallySocialWeibo::TallySocialWeibo(const QString& platformType, const QString& weiboId, const QString& usid, const QVariantMap& param)
    : platformType_(platformType)
    , weiboId_(weiboId)
    , userId_(usid)
    , param_(param)
{
    // Only warns; the target is still built with the blank platform.
    if (platformType.isEmpty())
        qWarning().noquote() << QStringLiteral("TallySocialAnalytics: 请提供分享平台名称");
}

QString TallySocialWeibo::description() const
{
    QVariantMap map;
    // The checks use isNull, not isEmpty: a text set to "" still appears, as "weiboId":"", while a
    // default-constructed target gives an empty map.
    if (!platformType_.isNull())
        map.insert(QStringLiteral("platformType"), platformType_);
    if (!weiboId_.isNull())
        map.insert(QStringLiteral("weiboId"), weiboId_);
    if (!userId_.isNull())
        map.insert(QStringLiteral("usid"), userId_);
    if (!param_.isEmpty())
        map.insert(QStringLiteral("param"), param_);
    return SVANUtil::JSONFragment(map);
}

} // namespace stelvix
