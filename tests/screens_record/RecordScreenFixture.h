#pragma once

#include "FakeRecorder.h"
#include "NavigationController.h"
#include "RecordScreenViewController.h"
#include "Store.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QList>
#include <QVariantMap>

#include <memory>

// A record screen pushed over a plain root screen (standing in for the home screen), recording
// with FakeRecorders, under a manual clock with instant animations and a store of its own.
class RecordScreenFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Taps the record button (no prompt: the process list holds "assistivetouchd").
    void startRecording();
    // Starts, records for the seconds and taps stop.
    void recordAndStop(std::int64_t seconds);
    bool buttonEnabled() const;
    QString buttonTitle() const;
    QString timeText() const;

    static QList<QVariantMap> processes(const QStringList& names);

    std::unique_ptr<ui_testing::ScopedManualScheduler> clock_;
    std::unique_ptr<ui_testing::ScopedAnimationSpeed> instant_;
    std::unique_ptr<Store> store_;
    ViewControllerPtr root_;
    std::shared_ptr<NavigationController> navigation_;
    std::shared_ptr<RecordScreenViewController> screen_;
    QList<QVariantMap> processList_;
    FakeRecorder* recorder_ = nullptr; // the newest recorder the screen created
    int recordersCreated_ = 0;
};
