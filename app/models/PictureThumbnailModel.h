#pragma once

#include "PictureProperty.h"

#include <QList>
#include <QPointer>
#include <QString>

// One day group of the picture grid.
class PictureThumbnailModel {
public:
    QString date() const { return date_; }         // "yyyy-MM-dd"
    void setDate(const QString& v) { date_ = v; }
    QString week() const { return week_; }         // weekday, "EEEE" in zh_CN
    void setWeek(const QString& v) { week_ = v; }
    QList<PictureProperty*>& picturePropertyArray() { return pictures_; }
    const QList<PictureProperty*>& picturePropertyArray() const { return pictures_; }

private:
    QString date_;
    QString week_;
    QList<PictureProperty*> pictures_;
};
