#pragma once

#include "GameData.h"
#include "ServiceBase.h"

#include <QList>

// The category list of the video form ("action=gameNav"): the fixed entry "手机游戏" followed by
// the first child of every group named "其　　他". code is not read.
class GameNavService : public ServiceBase {
    Q_OBJECT
public:
    explicit GameNavService(QObject* parent = nullptr);

    QList<GameData> gameCatagory() const { return gameCatagory_; }
    // The picker shows no more rows than this, whatever the answer holds.
    static constexpr int maximumCategories = 100;

protected:
    void requestFinished(const QByteArray& body) override;

private:
    QList<GameData> gameCatagory_;
};
