#pragma once

#include "GameData.h"
#include "ServiceBase.h"

#include <QList>

// Games of the mobile-game site matching a keyword. code is -1 until an answer is read; 1 is
// success.
class SearchGameService : public ServiceBase {
    Q_OBJECT
public:
    explicit SearchGameService(const QString& keyword, QObject* parent = nullptr);

    QList<GameData> searchGameArray() const { return searchGameArray_; }

protected:
    void requestFinished(const QByteArray& body) override;

private:
    QList<GameData> searchGameArray_;
};
