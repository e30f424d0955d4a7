/*
 * An observer's view of one post: name, optional sender and extra values.
 */
#pragma once

#include <QString>
#include <QVariantMap>

struct Notification {
    QString name;
    const void* object = nullptr;
    QVariantMap userInfo;
};
