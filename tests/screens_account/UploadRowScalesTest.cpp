#include "UploadListFixture.h"

#include "UploadFailure.h"
#include "UploadResendRule.h"
#include "UploadTask.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <unistd.h>
#include <sys/mman.h>

using namespace std::chrono_literals;
using namespace ui_testing;
using testing_support::waitUntil;

// Three screens side by side that draw at 100 %, 150 % and 200 % (a desktop's ratio, as Xft.dpi
// gives it); a window moved onto one is drawn at its ratio.
void beforeTestApplication()
{
    const QByteArray screens = R"({"windowFrameMargins": false, "screens": [
        {"name": "scale100", "x": 0, "y": 0, "width": 1400, "height": 1400, "logicalDpi": 96, "logicalBaseDpi": 96},
        {"name": "scale150", "x": 1400, "y": 0, "width": 1400, "height": 1400, "logicalDpi": 144, "logicalBaseDpi": 96},
        {"name": "scale200", "x": 2800, "y": 0, "width": 1400, "height": 1400, "logicalDpi": 192, "logicalBaseDpi": 96}]})";
    // Qt reads platform arguments as Latin-1, so the file is handed over by a name that is ASCII
    // wherever the temporary folder lies: an anonymous file of this process, kept open for good.
    const int file = memfd_create("vantelor-upload-row-screens", 0);
    if (file < 0 || write(file, screens.constData(), screens.size()) != screens.size())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=/proc/self/fd/" + QByteArray::number(file));
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
}

namespace {

// What a row shows in its state label for a task in the state.
struct Row {
    int status;
    QString failureText;
    bool awaitingAnswer;
    QString shown;
};

// Every kind of failure, found by its stored name (None has none).
QList<UploadFailure::Kind> failureKinds()
{
    QList<UploadFailure::Kind> kinds{UploadFailure::None};
    for (int kind = UploadFailure::None + 1; !UploadFailure::name(UploadFailure::Kind(kind)).isEmpty(); ++kind)
        kinds << UploadFailure::Kind(kind);
    return kinds;
}

// Every text the row of a task can show: sent, waiting, awaiting the answer, failed without a
// reason, and failed for each kind of failure, with and without a package sent whole, before and
// at the bound of refused sends.
QList<Row> everyRow()
{
    QList<Row> rows{{UploadTaskModel::Uploading, {}, false, "上传中"},
                    {UploadTaskModel::Waiting, {}, false, "等待中"},
                    {UploadTaskModel::Uploading, {}, true, "等待服务器确认"},
                    {UploadTaskModel::Failed, {}, false, "上传失败"}};
    QStringList reasons;
    for (UploadFailure::Kind kind : failureKinds())
        for (bool awaitingAnswer : {false, true})
            for (qint64 refused : {qint64(0), qint64(UploadResendRule::maximumRefusedSends)}) {
                UploadTask task;
                task.setFailure(UploadFailure::name(kind));
                task.setAwaitingAnswer(awaitingAnswer);
                task.setRefusedSends(refused);
                const QString reason = UploadResendRule::failureText(task);
                if (!reasons.contains(reason))
                    reasons << reason;
            }
    for (const QString& reason : reasons)
        rows.append({UploadTaskModel::Failed, reason, false, reason});
    return rows;
}

// The label shows its whole text inside its rectangle.
void expectDrawnWhole(const QLabel* label, const QString& text)
{
    SCOPED_TRACE(label->objectName().toStdString());
    EXPECT_TRUE(label->isVisibleTo(label->window()));
    EXPECT_EQ(label->text().remove(QLatin1Char('\n')), text);
    EXPECT_TRUE(label->toolTip().isEmpty()) << label->toolTip().toStdString();
    const QRect room = label->contentsRect();
    const QRect needed = label->fontMetrics().boundingRect(room, int(label->alignment()), label->text());
    EXPECT_TRUE(room.contains(needed)) << label->text().toStdString() << " needs " << needed.width() << "x"
                                       << needed.height() << " at " << needed.x() << "," << needed.y() << ", has "
                                       << room.width() << "x" << room.height();
}

void expectTitleWhole(const Button* button)
{
    SCOPED_TRACE(button->objectName().toStdString());
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->title()), button->width());
    EXPECT_LE(button->fontMetrics().height(), button->height());
}

// The widgets lie inside the row, and none covers another.
void expectApart(const QWidget* row, const QList<const QWidget*>& widgets)
{
    for (const QWidget* widget : widgets) {
        EXPECT_TRUE(row->rect().contains(widget->geometry())) << widget->objectName().toStdString();
        for (const QWidget* other : widgets) {
            if (other == widget)
                continue;
            EXPECT_FALSE(widget->geometry().intersects(other->geometry()))
                << widget->objectName().toStdString() << " covers " << other->objectName().toStdString();
        }
    }
}

QScreen* screenNamed(const QString& name)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == name)
            return screen;
    return nullptr;
}

class UploadRowsAtScale : public UploadList, public testing::WithParamInterface<int> {
protected:
    // Shows the list on the screen of the scale (percent).
    std::shared_ptr<UploadManagerViewController> showListAtScale()
    {
        auto list = showList();
        QScreen* screen = screenNamed(QStringLiteral("scale%1").arg(GetParam()));
        EXPECT_NE(screen, nullptr);
        if (screen)
            list->window()->move(screen->geometry().topLeft() + QPoint(10, 10));
        EXPECT_TRUE(waitUntil([&] { return qRound(list->devicePixelRatioF() * 100) == GetParam(); }, 5s))
            << list->devicePixelRatioF();
        list->reloadTableViewData();
        runUntilMainQueueIdle();
        return list;
    }

    // The row scrolled into view.
    UploadManagerCell* showRow(UploadManagerViewController& list, int row)
    {
        TableView* table = list.tableView();
        const qreal top = table->rectForRowAtIndexPath(IndexPath::forRow(row)).top();
        table->setContentOffset(QPointF(0, std::min(top, table->maximumOffset().y())));
        runUntilMainQueueIdle();
        return cell(list, row);
    }
};

// Each row says all it has to say at each scale: a failed one its whole reason (that a package
// may have arrived and that sending it again may publish it twice), in as many lines as it takes.
TEST_P(UploadRowsAtScale, EveryRowShowsItsWholeText)
{
    const QList<Row> rows = everyRow();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto model = addTask(QStringLiteral("%1.mp4").arg(i), 4096, false, rows[i].status);
        model->setFailureText(rows[i].failureText);
        model->task()->setAwaitingAnswer(rows[i].awaitingAnswer);
    }
    auto list = showListAtScale();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].shown.toStdString());
        UploadManagerCell* row = showRow(*list, int(i));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->height(), list->tableView()->rectForRowAtIndexPath(IndexPath::forRow(int(i))).height());
        expectDrawnWhole(row->uploadStatusLabel(), rows[i].shown);
        expectDrawnWhole(row->labelDescribe(), QStringLiteral("4K 任何网络"));
        QList<const QWidget*> shown{row->imageView(), row->labelDescribe(), row->uploadStatusLabel(), row->deleteButton()};
        expectTitleWhole(row->deleteButton());
        if (rows[i].status == UploadTaskModel::Failed) {
            EXPECT_TRUE(row->reUploadButton()->isVisibleTo(row));
            expectTitleWhole(row->reUploadButton());
            shown << row->reUploadButton();
        } else {
            expectDrawnWhole(row->progressLabel(), rows[i].awaitingAnswer ? "100%" : "0%");
            shown << row->progressLabel() << row->progressView();
        }
        expectApart(row, shown);
        EXPECT_EQ(row->imageView()->size(), QSize(UploadManagerCell::kThumbnailSide, UploadManagerCell::kThumbnailSide));
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, UploadRowsAtScale, testing::Values(100, 150, 200),
                         [](const testing::TestParamInfo<int>& info) { return "Percent" + std::to_string(info.param); });

} // namespace
