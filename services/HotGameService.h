#pragma once

#include "GameData.h"
#include "ServiceBase.h"

#include <QList>

// The hot games of the mobile-game site. code is -1 until an answer is read; 1 is success.
class HotGameService : public ServiceBase {
    Q_OBJECT
public:
    explicit HotGameService(QObject* parent = nullptr);

    QList<GameData> hotGameArray() const { return hotGameArray_; }

protected:
    void requestFinished(const QByteArray& body) override;

private:
    QList<GameData> hotGameArray_;
};
