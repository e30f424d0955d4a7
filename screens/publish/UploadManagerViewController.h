#pragma once

#include "TableView.h"
#include "UploadListHandoff.h"
#include "UploadManagerNoQueueDelegate.h"
#include "ViewController.h"
#include "Button.h"
#include "UploadManagerNoQueue.h"

#include <QList>
#include <QPointer>

#include <memory>

class UploadManagerCell;

// The upload engine's task list as a table, one UploadManagerCell per task, with the state and
// progress of each and the delete and send-again buttons. The third tab of the works library; the
// engine's delegate from its first load on. Without tasks a notice replaces the table.
class UploadManagerViewController : public ViewController,
                                    public TableViewDataSource,
                                    public TableViewDelegate,
                                    public UploadManagerNoQueueDelegate,
                                    public UploadListHandoff {
    Q_OBJECT
public:
    using ModelPointer = std::shared_ptr<UploadTaskModel>;

    UploadManagerViewController();
    ~UploadManagerViewController() override;

    TableView* tableView() const { return tableView_; }
    QWidget* noTaskAlert() const { return noTaskAlert_; }
    // The task list of the engine read at the last reload (the engine's own list, not a copy).
    const QList<ModelPointer>& dataArray() const;

    void reloadTableViewData() override;
    void cellDeleteButtonClicked(Button* sender);
    void cellReUploadButtonClicked(Button* sender);

    // "1023K", "1.0M": whole KiB below 1 MiB, else whole KiB / 1024 with one decimal.
    static QString fixFileSizeUnit(quint64 bytes);
    QString renameForPath(const QString& path) const;

    int numberOfRowsInSection(TableView* table, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
    int heightForRowAtIndexPath(TableView* table, const IndexPath& path) override;

    void networkReachabilityDidChanged(int status) override;
    void uploadTaskProgress(const ModelPointer& model, qint64 bytesWritten, qint64 bytesExpectedToWrite) override;
    void uploadTaskCompletion(const ModelPointer& model, const QByteArray& responseObject) override;
    void uploadTaskFailure(const ModelPointer& model, const QString& errorMsg) override;

    void prepareForSegue(StoryboardSegue& segue, const QVariant& sender) override;

    static constexpr int kDeleteTagOffset = 10000;
    static constexpr int kReUploadTagOffset = 20000;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutNoTaskAlert();
    void configure(UploadManagerCell* cell, const ModelPointer& model, const IndexPath& path);
    void loadThumbnail(const UploadTask& task, const IndexPath& path);
    void showThumbnail(const QImage& image, const IndexPath& path);
    ModelPointer modelWithTaskId(qint64 id) const;
    static QString failedStatusText(const UploadTaskModel& model);
    void askToSendAgain(const ModelPointer& model, qint64 fileSize);
    static qint64 fileSize(const QString& path);

    QPointer<TableView> tableView_;
    QPointer<QWidget> noTaskAlert_;
    QPointer<UploadManagerNoQueue> engine_;
};
