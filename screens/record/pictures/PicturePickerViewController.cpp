/*
 * Lists the image files of one folder, newest first, and shows them as an 80x80 grid whose
 * thumbnails are decoded off the main thread on demand. Taps and the header buttons change
 * selected_, which is the only record of what is marked. selectionChanged then repaints the
 * visible marks and the button states from it. Done hands the marked paths, in marking order, to
 * the delegate, and cancel only informs the delegate.
 */
#include "PicturePickerViewController.h"

#include "Button.h"
#include "DesktopKeys.h"
#include "GlobalFunction.h"
#include "GlobalQueue.h"
#include "ImageView.h"
#include "MainQueue.h"
#include "PictureCollectionCell.h"
#include "UiFont.h"
#include "UiImage.h"

#include <QDateTime>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>

namespace {

// Decoded side length for thumbnails, twice the 80-pixel cell side.
constexpr int kThumbnailPixels = 160;

Button* barButton(QWidget* parent, const QString& name, const QString& title, const QRect& frame)
{
    auto* button = new Button(parent);
    button->setObjectName(name);
    button->setGeometry(frame);
    button->setTitle(title);
    button->setTitleColor(Qt::white);
    button->setTitleColor(Qt::gray, Button::Disabled);
    return button;
}

// Setting the scaled size before read() makes the reader decode at reduced size; for example, a
// 4000x3000 file comes out as 213x160, so the square is covered.
QImage readThumbnail(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid())
        reader.setScaledSize(size.scaled(kThumbnailPixels, kThumbnailPixels, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

} // namespace

PicturePickerViewController::PicturePickerViewController() = default;

// Detaches the collection view so it cannot call back into a controller that is being destroyed.
PicturePickerViewController::~PicturePickerViewController()
{
    if (collectionView_) {
        collectionView_->setDataSource(nullptr);
        collectionView_->setDelegate(nullptr);
    }
}

QString PicturePickerViewController::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

void PicturePickerViewController::viewDidLoad()
{
    // A folder set before loading takes precedence; otherwise the desktop pictures folder is used.
    if (folder_.isEmpty())
        folder_ = defaultFolder();
    setObjectName(QStringLiteral("PicturePicker"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#PicturePicker { background: rgb(24, 28, 40); }"));

    auto* header = new QWidget(this);
    header->setGeometry(0, 20, 320, 44);
    auto* headerBackground = new ImageView(header);
    headerBackground->setGeometry(0, 0, 320, 44);
    headerBackground->setImageNamed(QStringLiteral("navigationBar.png"));
    Button* cancelButton = barButton(header, QStringLiteral("cancelButton"), QStringLiteral("取消"), QRect(4, 0, 60, 44));
    connect(cancelButton, &Button::clicked, this, [this] { cancel(); });
    DesktopKeys::setRole(cancelButton, DesktopKeys::Role::Back);
    selectAllButton_ = barButton(header, QStringLiteral("selectAllButton"), QStringLiteral("选择全部"),
                                 QRect(110, 0, 100, 44));
    connect(selectAllButton_, &Button::clicked, this, [this] {
        // One button does both jobs: with anything marked it unmarks everything, otherwise it
        // marks all.
        if (selected_.isEmpty())
            selectAll();
        else
            deselectAll();
    });
    doneButton_ = barButton(header, QStringLiteral("doneButton"), QStringLiteral("完成"), QRect(256, 0, 60, 44));
    connect(doneButton_, &Button::clicked, this, [this] { done(); });

    collectionView_ = new CollectionView(this);
    collectionView_->setObjectName(QStringLiteral("pickerCollectionView"));
    collectionView_->setGeometry(0, 64, 320, 474);
    collectionView_->setItemSize(QSize(80, 80));
    collectionView_->setMinimumLineSpacing(0);
    collectionView_->setMinimumInteritemSpacing(0);
    // The flag is read once here, so changing it after the view has loaded does not change the
    // collection view's own selection mode.
    collectionView_->setAllowsMultipleSelection(allowsMultipleSelection_);
    collectionView_->setDataSource(this);
    collectionView_->setDelegate(this);
    countLabel_ = new QLabel(this);
    countLabel_->setGeometry(0, 538, 320, 30);
    countLabel_->setAlignment(Qt::AlignCenter);
    countLabel_->setFont(UiFont::system(14));
    countLabel_->setStyleSheet(QStringLiteral("color: white;"));

    // Must run last because it uses both the count label and the collection view.
    listPictures();
}

void PicturePickerViewController::listPictures()
{
    // Builds name filters such as "*.png" from every format the installed image plugins can read.
    QStringList suffixes;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        suffixes << QStringLiteral("*.") + QString::fromLatin1(format);
    QFileInfoList files = QDir(folder_).entryInfoList(suffixes, QDir::Files | QDir::Readable);
    // stable_sort keeps files that have equal modification times in the order QDir returned them.
    std::stable_sort(files.begin(), files.end(),
                     [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
    pictures_.clear();
    for (const QFileInfo& file : files)
        pictures_ << file.absoluteFilePath();
    countLabel_->setText(QStringLiteral("总共%1张图片").arg(pictures_.size()));
    collectionView_->reloadData();
    // Refreshes the marks and the button states for the new list.
    selectionChanged();
}

int PicturePickerViewController::numberOfItemsInSection(CollectionView*, int)
{
    return int(pictures_.size());
}

ReusableView* PicturePickerViewController::cellForItemAtIndexPath(CollectionView* view, const IndexPath& path)
{
    auto* cell = static_cast<PictureCollectionCell*>(view->dequeueReusableCell(PictureCollectionCell::reuseIdentifier));
    if (!cell)
        cell = new PictureCollectionCell;
    const int index = path.item();
    // An index with no cached thumbnail gives a null image and so an empty pixmap until the
    // background read arrives.
    cell->thumbnailImageView()->setImage(QPixmap::fromImage(thumbnails_.value(index)));
    cell->selectedStatusImageView()->setImage(selected_.contains(index)
                                                  ? UiImage::named(QStringLiteral("picture_selectedStatus.png"))
                                                  : QPixmap());
    if (!thumbnails_.contains(index))
        requestThumbnail(index);
    return cell;
}

// requested_ ensures each index is read at most once. The file is decoded on the global queue and
// the result is applied on the main queue.
void PicturePickerViewController::requestThumbnail(int index)
{
    if (requested_.contains(index))
        return;
    requested_.insert(index);
    QPointer<PicturePickerViewController> self(this);
    const QString path = pictures_.value(index);
    globalQueue().async([self, index, path] {
        const QImage thumbnail = readThumbnail(path);
        mainQueue().async([self, index, path, thumbnail] {
            // Drops the result if the controller is gone or the index now names a different file.
            if (!self || self->pictures_.value(index) != path)
                return;
            self->thumbnails_.insert(index, thumbnail);
            // A cell that has scrolled away gives null; the cached image is still used when that
            // cell is made again.
            if (auto* cell = static_cast<PictureCollectionCell*>(
                    self->collectionView_->cellForItemAtIndexPath(IndexPath::forItem(index))))
                cell->thumbnailImageView()->setImage(QPixmap::fromImage(thumbnail));
        });
    });
}

// Selecting and deselecting both go through the same toggle, so selected_ rather than the view
// decides what is marked.
void PicturePickerViewController::didSelectItemAtIndexPath(CollectionView*, const IndexPath& path)
{
    toggleSelectionAtIndex(path.item());
}

void PicturePickerViewController::didDeselectItemAtIndexPath(CollectionView*, const IndexPath& path)
{
    toggleSelectionAtIndex(path.item());
}

// Out-of-range indexes are refused without any change.
bool PicturePickerViewController::toggleSelectionAtIndex(int index)
{
    if (index < 0 || index >= pictures_.size())
        return false;
    if (selected_.contains(index)) {
        selected_.removeOne(index);
    } else {
        // A maximum of 0 or less means no limit. With maximum 3 and three marked, a fourth tap is
        // refused, and so is a second tap in single-selection mode.
        const bool full = maximum_ > 0 && selected_.size() >= maximum_;
        if (full || (!allowsMultipleSelection_ && !selected_.isEmpty())) {
            // Undoes the view's own selection so the grid does not show an item that selected_
            // does not hold.
            collectionView_->deselectItemAtIndexPath(IndexPath::forItem(index));
            return false;
        }
        selected_.append(index);
    }
    selectionChanged();
    return true;
}

void PicturePickerViewController::selectAll()
{
    // Adds indexes in list order until the maximum is reached; with maximum 5 and index 2 already
    // marked, it adds 0, 1, 3 and 4.
    for (int i = 0; i < pictures_.size() && (maximum_ <= 0 || selected_.size() < maximum_); ++i)
        if (!selected_.contains(i))
            selected_.append(i);
    selectionChanged();
}

void PicturePickerViewController::deselectAll()
{
    selected_.clear();
    selectionChanged();
}

void PicturePickerViewController::selectionChanged()
{
    for (ReusableView* view : collectionView_->visibleCells()) {
        auto* cell = static_cast<PictureCollectionCell*>(view);
        const bool marked = selected_.contains(cell->indexPath().item());
        cell->selectedStatusImageView()->setImage(
            marked ? UiImage::named(QStringLiteral("picture_selectedStatus.png")) : QPixmap());
    }
    selectAllButton_->setTitle(selected_.isEmpty() ? QStringLiteral("选择全部") : QStringLiteral("取消选择全部"));
    doneButton_->setEnabled(canFinish());
}

bool PicturePickerViewController::canFinish() const
{
    const int count = int(selected_.size());
    // At least one picture is always required even when the minimum is 0; a maximum of 0 means
    // there is no upper bound.
    return count >= std::max(1, minimum_) && (maximum_ <= 0 || count <= maximum_);
}

void PicturePickerViewController::done()
{
    if (!canFinish() || !delegate_)
        return;
    QList<PickedMedia> media;
    // Paths are given in the order they were marked, with the second member left default.
    for (int index : selected_)
        media.append({pictures_.at(index), {}});
    delegate_->imagePickerControllerDidFinishPicking(this, media);
}

void PicturePickerViewController::cancel()
{
    // Only reports the cancel; closing the picker is left to the delegate.
    if (delegate_)
        delegate_->imagePickerControllerDidCancel(this);
}
