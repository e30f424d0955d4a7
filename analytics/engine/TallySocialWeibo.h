#pragma once

#include <QString>
#include <QVariantMap>

namespace stelvix {

// One share target: the platform shared to, the post and the user there, and free parameters.
class TallySocialWeibo {
public:
    TallySocialWeibo() = default;
    // A blank platform is reported on the console; the target is made all the same.
    TallySocialWeibo(const QString& platformType, const QString& weiboId, const QString& usid, const QVariantMap& param);

    QString platformType() const { return platformType_; }
    void setPlatformType(const QString& platformType) { platformType_ = platformType; }
    QString weiboId() const { return weiboId_; }
    void setWeiboId(const QString& weiboId) { weiboId_ = weiboId; }
    QString userId() const { return userId_; }
    void setUserId(const QString& userId) { userId_ = userId; }
    QVariantMap param() const { return param_; }
    void setParam(const QVariantMap& param) { param_ = param; }

    QString description() const;

private:
    QString platformType_;
    QString weiboId_;
    QString userId_;
    QVariantMap param_;
};

} // namespace stelvix
