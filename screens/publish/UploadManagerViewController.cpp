/*
 * Shows the shared upload engine's tasks as a table of UploadManagerCell rows, or a notice when
 * there are none. The controller makes itself the engine's delegate on load and on each
 * appearance. Completion, failure and reachability reports reload the table, while progress
 * reports update one row on the main queue. Each row's buttons carry the task id plus an offset as
 * their tag, and the click handlers turn that back into a task model by searching the current
 * list. Deleting asks for confirmation first; sending again is refused without a network, restarts
 * at once on Wi-Fi, and otherwise goes through the cellular-data prompt.
 */
#include "UploadManagerViewController.h"

#include "AlertView.h"
#include "Button.h"
#include "GlobalFunction.h"
#include "GlobalQueue.h"
#include "ImageView.h"
#include "KTCategory.h"
#include "MainQueue.h"
#include "MainStoryboard.h"
#include "MediaFileManager.h"
#include "NavigationController.h"
#include "ProgressView.h"
#include "StoryboardSegue.h"
#include "UiFont.h"
#include "UploadManagerCell.h"
#include "UploadManagerNoQueue.h"
#include "UploadNetworkAlertHandoff.h"
#include "UploadNetworkAlertViewController.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>

namespace {

// These are the values of the engine's networkStatus() that cellReUploadButtonClicked treats
// specially; any other status goes to the prompt.
constexpr quint8 kNoNetwork = 1;
constexpr quint8 kWiFi = 4;
constexpr int kNoTaskMargin = 20;
// A row whose package went out whole, while the server's answer is awaited.
const QString kAwaitingAnswerText = QStringLiteral("等待服务器确认");

QString percentText(float progress)
{
    // Progress is rounded to whole percents, so 0.456 gives "46%".
    return QString::asprintf("%.0f%%", double(progress) * 100.0);
}

} // namespace

UploadManagerViewController::UploadManagerViewController()
{
    setObjectName(QStringLiteral("UploadManagerViewController"));
}

UploadManagerViewController::~UploadManagerViewController()
{
    // Child widgets are deleted only after this body, in the base destructor. Clearing these keeps
    // the table from calling back into a half-destroyed controller.
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

void UploadManagerViewController::viewDidLoad()
{
    auto* alert = new QLabel(QStringLiteral("当前没有上传任务"), this);
    alert->setObjectName(QStringLiteral("noTaskAlert"));
    alert->setAlignment(Qt::AlignCenter);
    alert->setFont(UiFont::system(16));
    alert->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    noTaskAlert_ = alert;

    tableView_ = new TableView(this);
    tableView_->setObjectName(QStringLiteral("tableView"));
    tableView_->setRowHeight(UploadManagerCell::kHeight);
    tableView_->setGeometry(rect());
    GlobalFunction::sharedGlobalFunction().adaptViewPositionAndSize(tableView_);
    layoutNoTaskAlert();
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    // The delegate is set again in viewWillAppear so it holds each time the list shows.
    UploadManagerNoQueue::shareManager().setDelegate(this);
    reloadTableViewData();
}

void UploadManagerViewController::viewWillAppear(bool)
{
    UploadManagerNoQueue::shareManager().setDelegate(this);
    reloadTableViewData();
}

void UploadManagerViewController::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    if (tableView_)
        tableView_->setGeometry(rect());
    layoutNoTaskAlert();
}

// The notice stands centred in a band near the top, clear of the screen's edges.
void UploadManagerViewController::layoutNoTaskAlert()
{
    if (noTaskAlert_)
        noTaskAlert_->setGeometry(kNoTaskMargin, kNoTaskMargin, std::max(0, width() - 2 * kNoTaskMargin), 44);
}

const QList<UploadManagerViewController::ModelPointer>& UploadManagerViewController::dataArray() const
{
    // Before the first reload there is no engine, and an empty list is returned.
    static const QList<ModelPointer> none;
    return engine_ ? engine_->taskModelArray() : none;
}

void UploadManagerViewController::reloadTableViewData()
{
    // tableView_ exists only once viewDidLoad has run, and by then the notice exists too.
    if (!tableView_)
        return;
    engine_ = &UploadManagerNoQueue::shareManager();
    // Either the table or the notice shows, never both.
    const bool hasTasks = !dataArray().isEmpty();
    tableView_->setVisible(hasTasks);
    noTaskAlert_->setVisible(!hasTasks);
    tableView_->reloadData();
}

int UploadManagerViewController::numberOfRowsInSection(TableView*, int)
{
    return int(dataArray().size());
}

TableViewCell* UploadManagerViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& path)
{
    // A reused cell keeps the button connections made when it was created. The handlers read the
    // tag at click time, and configure rewrites the tag for the row's current task.
    auto* cell = static_cast<UploadManagerCell*>(table->dequeueReusableCellWithIdentifier(UploadManagerCell::reuseIdentifier));
    if (!cell) {
        cell = new UploadManagerCell;
        connect(cell->deleteButton(), &Button::clicked, this, [this, button = cell->deleteButton()] {
            cellDeleteButtonClicked(button);
        });
        connect(cell->reUploadButton(), &Button::clicked, this, [this, button = cell->reUploadButton()] {
            cellReUploadButtonClicked(button);
        });
    }
    // A row out of range gets the cell back unconfigured.
    if (path.row >= 0 && path.row < dataArray().size())
        configure(cell, dataArray().at(path.row), path);
    return cell;
}

// A failed row is as tall as its reason needs to be read whole.
int UploadManagerViewController::heightForRowAtIndexPath(TableView*, const IndexPath& path)
{
    if (path.row < 0 || path.row >= dataArray().size())
        return UploadManagerCell::kHeight;
    const UploadTaskModel& model = *dataArray().at(path.row);
    // Only failed rows can wrap, since only they get a spanning label in configure. This choice of
    // text and spanning must match configure.
    if (model.status() != UploadTaskModel::Failed)
        return UploadManagerCell::kHeight;
    return UploadManagerCell::heightForStatusText(failedStatusText(model), true);
}

QString UploadManagerViewController::failedStatusText(const UploadTaskModel& model)
{
    // An empty reason falls back to a generic failure text.
    return model.failureText().isEmpty() ? QStringLiteral("上传失败") : model.failureText();
}

void UploadManagerViewController::configure(UploadManagerCell* cell, const ModelPointer& model, const IndexPath& path)
{
    const UploadTask& task = *model->task();
    // The reused cell's old thumbnail is cleared before the new one loads asynchronously.
    cell->imageView()->setImage(QPixmap());
    loadThumbnail(task, path);

    // A task with no Wi-Fi setting counts as any network.
    const QString policy = task.uploadOnlyWiFi().value_or(false) ? QStringLiteral("只限WiFi") : QStringLiteral("任何网络");
    cell->labelDescribe()->setText(QStringLiteral("%1 %2").arg(fixFileSizeUnit(quint64(fileSize(task.filePath()))), policy));

    QLabel* status = cell->uploadStatusLabel();
    // The package went out whole: the server is storing it, which may take a while.
    const bool awaitingAnswer = model->status() == UploadTaskModel::Uploading && task.awaitingAnswer();
    switch (model->status()) {
    case UploadTaskModel::Uploading:
        cell->setStatusText(awaitingAnswer ? kAwaitingAnswerText : QStringLiteral("上传中"));
        status->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        cell->backgroundImageView()->setImageNamed(QStringLiteral("upload_current_cell.png"));
        break;
    case UploadTaskModel::Waiting:
        cell->setStatusText(QStringLiteral("等待中"));
        status->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        cell->backgroundImageView()->setImage(QPixmap());
        break;
    case UploadTaskModel::Failed:
        cell->setStatusText(failedStatusText(*model));
        status->setStyleSheet(QStringLiteral("color: red; background: transparent;"));
        cell->backgroundImageView()->setImage(QPixmap());
        break;
    default:
        break; // what the reused cell showed stays
    }

    // A failed task's bar is empty and its reason takes the room of the percentage.
    const bool failed = model->status() == UploadTaskModel::Failed;
    cell->setStatusSpansProgress(failed);
    // The bar shows 0 for a failed task, 1 while awaiting the answer, and otherwise the model's
    // progress. The percentage is read back from the bar so the two agree.
    cell->progressView()->setProgress(failed ? 0.0f : awaitingAnswer ? 1.0f : float(model->uploadProgress()));
    cell->progressLabel()->setText(percentText(cell->progressView()->progress()));

    // A task without an id gets its tags as if its id were 0.
    const qint64 id = task.id().value_or(0);
    cell->deleteButton()->setTag(int(id + kDeleteTagOffset));
    cell->reUploadButton()->setTag(int(id + kReUploadTagOffset));
    // The send-again button shows only on failed rows.
    cell->reUploadButton()->setVisible(model->status() == UploadTaskModel::Failed);
}

void UploadManagerViewController::loadThumbnail(const UploadTask& task, const IndexPath& path)
{
    const QPointer<UploadManagerViewController> self(this);
    // The QPointer lets a thumbnail that arrives after this controller is gone be dropped.
    auto show = [self, path](const QImage& image) {
        if (self)
            self->showThumbnail(image, path);
    };
    // File type 1 is handled as a video and gets a frame thumbnail; any other type is handled as a
    // picture package.
    if (task.fileType().value_or(0) == 1) {
        MediaFileManager::sharedMediaFileManager().thumbnailFromVideoAtPath(
            task.filePath(), [show](const QImage& image) { show(KTCategory::imageScaleAndCropToMaxSize(image, QSizeF(62, 62))); },
            this);
        return;
    }
    // The package lies in the picture folder's "tempForUpload"; the picture's own thumbnail, named
    // as the package without ".zip", lies in the folder's "thumbnail".
    const QFileInfo package(task.filePath());
    QString name = package.fileName();
    if (name.endsWith(QLatin1String(".zip")))
        name.chop(4);
    // For example, a package at .../tempForUpload/a.zip gives .../tempForUpload/../thumbnail/a.
    const QString thumbnail = QDir(package.absolutePath() + QStringLiteral("/../thumbnail")).filePath(name);
    // Reading and scaling run on the global queue; only the display goes back to the main queue.
    globalQueue().async([thumbnail, show] {
        const QImage scaled = KTCategory::imageScaleAndCropToMaxSize(QImage(thumbnail), QSizeF(62, 62));
        mainQueue().async([scaled, show] { show(scaled); });
    });
}

void UploadManagerViewController::showThumbnail(const QImage& image, const IndexPath& path)
{
    // A missing thumbnail file gives a null image, which is ignored.
    if (!tableView_ || image.isNull())
        return;
    // The image goes to the cell at the row captured when loading began, if the table has one
    // there.
    if (auto* cell = dynamic_cast<UploadManagerCell*>(tableView_->cellForRowAtIndexPath(path))) {
        cell->imageView()->setImage(QPixmap::fromImage(image));
        cell->layoutSubviews();
    }
}

UploadManagerViewController::ModelPointer UploadManagerViewController::modelWithTaskId(qint64 id) const
{
    for (const ModelPointer& model : dataArray())
        if (model->task()->id().value_or(-1) == id)
            return model;
    // A task no longer listed gives null, which both click handlers treat as nothing to do.
    return nullptr;
}

void UploadManagerViewController::cellDeleteButtonClicked(Button* sender)
{
    const qint64 id = qint64(sender->tag()) - kDeleteTagOffset;
    auto* alert = new AlertView(QStringLiteral("删除上传任务"));
    const QPointer<UploadManagerViewController> self(this);
    // The deletion runs from the button set with setCancelButtonTitle; the button added after it
    // gets no handler here.
    alert->setCancelButtonTitle(QStringLiteral("确定"), [self, id] {
        if (!self)
            return;
        // The task is looked up again when the user confirms, so one removed in the meantime is
        // skipped.
        const ModelPointer model = self->modelWithTaskId(id);
        if (!model)
            return;
        qInfo("delete upload id is %d", int(id));
        UploadManagerNoQueue::shareManager().cancelUploadTask(model);
        self->reloadTableViewData();
    });
    alert->addButtonWithTitle(QStringLiteral("取消"));
    alert->show();
}

void UploadManagerViewController::cellReUploadButtonClicked(Button* sender)
{
    const qint64 id = qint64(sender->tag()) - kReUploadTagOffset;
    qInfo("re upload id is %d", int(id));
    const ModelPointer model = modelWithTaskId(id);
    if (!model) {
        qInfo("the task model is nil");
        return;
    }
    // The size is read before the switch, though only the prompt uses it.
    const qint64 size = fileSize(model->task()->filePath());
    UploadManagerNoQueue& engine = UploadManagerNoQueue::shareManager();
    switch (engine.networkStatus()) {
    case kNoNetwork:
        // The no-network alert is posted to the main queue rather than shown inside the click
        // handler.
        mainQueue().async([] {
            auto* alert = new AlertView(QString(), QStringLiteral("目前无网络，请开启网络！"));
            alert->setCancelButtonTitle(QStringLiteral("我知道了"));
            alert->show();
        });
        break;
    case kWiFi:
        // On Wi-Fi the task restarts at once, and the list reloads to show its new state.
        engine.restartUploadTask(model);
        reloadTableViewData();
        break;
    default:
        askToSendAgain(model, size);
        break;
    }
}

// On a mobile network (or one not known yet) the cellular-data prompt decides the task's network
// policy and restarts it.
void UploadManagerViewController::askToSendAgain(const ModelPointer& model, qint64 size)
{
    ViewControllerPtr prompt = Storyboard::storyboardWithName(MainStoryboard::kName)
                                   ->instantiateViewControllerWithIdentifier(QStringLiteral("UploadNetworkAlertViewController"));
    // If the storyboard has no such controller, nothing is shown.
    if (!prompt)
        return;
    // The task's details are handed over only if the prompt implements the handoff. Its callback
    // reloads the list if this controller still exists.
    if (auto* handoff = dynamic_cast<UploadNetworkAlertHandoff*>(prompt.get())) {
        handoff->setFileType(2);
        handoff->setUploadFileSize(size);
        handoff->setUploadTaskModel(model);
        const QPointer<UploadManagerViewController> self(this);
        handoff->setCallBackHandler([self] {
            if (self)
                self->reloadTableViewData();
        });
    }
    ViewController* parent = parentViewController();
    // When this list is shown inside a parent controller, the parent's navigation controller
    // pushes the prompt.
    NavigationController* navigation = parent ? parent->navigationController() : navigationController();
    if (navigation)
        navigation->pushViewController(prompt, true);
}

void UploadManagerViewController::networkReachabilityDidChanged(int)
{
    reloadTableViewData();
}

void UploadManagerViewController::uploadTaskCompletion(const ModelPointer&, const QByteArray&)
{
    // Completion and failure change which tasks are listed and their state, so the whole table
    // reloads.
    reloadTableViewData();
}

void UploadManagerViewController::uploadTaskFailure(const ModelPointer&, const QString&)
{
    reloadTableViewData();
}

void UploadManagerViewController::uploadTaskProgress(const ModelPointer& model, qint64 written, qint64 expected)
{
    // Reports for tasks not in the current list are ignored, and the row is fixed now, before the
    // main-queue hop.
    const qsizetype row = dataArray().indexOf(model);
    if (row < 0)
        return;
    // written equal to expected counts as whole, which also covers 0 of 0 without dividing by
    // zero; for example, 512 of 2048 gives 0.25.
    const bool whole = written == expected;
    const float progress = whole ? 1.0f : float(written) / float(expected);
    const QPointer<UploadManagerViewController> self(this);
    mainQueue().async(this, [self, model, row, progress, whole] {
        // A report that waited while the task failed must not cover the failure.
        if (!self->tableView_ || model->status() != UploadTaskModel::Uploading)
            return;
        auto* cell = dynamic_cast<UploadManagerCell*>(self->tableView_->cellForRowAtIndexPath(IndexPath::forRow(int(row))));
        if (!cell)
            return;
        // A whole package switches the row to the awaiting text, while the bar and percentage
        // follow the report either way.
        if (whole)
            cell->setStatusText(kAwaitingAnswerText);
        cell->progressView()->setProgress(progress);
        cell->progressLabel()->setText(percentText(cell->progressView()->progress()));
        cell->layoutSubviews();
    });
}

QString UploadManagerViewController::fixFileSizeUnit(quint64 bytes)
{
    // The list states sizes as the cellular-data prompt does.
    return UploadNetworkAlertViewController::fixFileSizeUnit(bytes);
}

QString UploadManagerViewController::renameForPath(const QString& path) const
{
    return GlobalFunction::sharedGlobalFunction().renameForPath(path);
}

qint64 UploadManagerViewController::fileSize(const QString& path)
{
    const QFileInfo info(path);
    // A missing path or a directory counts as 0 bytes.
    return info.isFile() ? info.size() : 0;
}

void UploadManagerViewController::prepareForSegue(StoryboardSegue& segue, const QVariant& sender)
{
    if (segue.identifier() != QLatin1String("NetworkAlertSegueId"))
        return;
    // The sender must be a row number within the current list; anything else leaves the prompt
    // unconfigured.
    bool isRow = false;
    const int row = sender.toInt(&isRow);
    if (!isRow || row < 0 || row >= dataArray().size())
        return;
    if (auto* prompt = segue.destinationAs<UploadNetworkAlertHandoff>()) {
        const ModelPointer& model = dataArray().at(row);
        prompt->setFileType(3);
        prompt->setUploadFileSize(fileSize(model->task()->filePath()));
        prompt->setUploadTaskModel(model);
    }
}
