/*
 * Keeps three parallel lists (folder paths, picture counts and thumbnails) row for row, with row 0
 * always the default folder, and serves them to the table as its data source and delegate.
 * Listings are built on the worker pool and installed on the main thread, and a generation counter
 * makes each rebuild discard the results of any older one. Thumbnails arrive in a second pass
 * after the paths and counts are shown. Renaming, deleting and creating edit the lists in place
 * and change the disk through the media file manager, with one name dialog tracked at a time so
 * that it can be torn down.
 */
#include "PhotoWorksViewController.h"

#include "AlertView.h"
#include "AppGlobalVar.h"
#include "Button.h"
#include "GlobalFunction.h"
#include "GlobalQueue.h"
#include "ImageView.h"
#include "LoginHandoff.h"
#include "MainQueue.h"
#include "MainStoryboard.h"
#include "MediaFileManager.h"
#include "NavigationController.h"
#include "Notification.h"
#include "NotificationCenter.h"
#include "PhotoFolderCell.h"
#include "TextField.h"
#include "UiImage.h"
#include "UploadManagerNoQueue.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QtDebug>

#include <algorithm>

namespace {

const QString kPictureChanged = QStringLiteral("PictureDidChangedNotification");
const QString kDefaultImage = QStringLiteral("picture_default.png");
const QString kPlaceholder = QStringLiteral("请输入2-18个字符");
constexpr int kNameLimit = 18;
// Rows are stored in button tags offset into separate ranges, so the delete and edit handlers each
// subtract their own base to get the row back.
constexpr int kDeleteTagBase = 10000;
constexpr int kEditTagBase = 20000;

QImage defaultImage()
{
    return UiImage::named(kDefaultImage).toImage();
}

// A folder's creation date: Linux file systems rarely report a birth time, so its modification
// time stands for it.
QDateTime creationDate(const QFileInfo& folder)
{
    return folder.lastModified();
}

// Creates a picture folder with its two subfolders. On failure a folder made here is taken away
// again, so that no half-made folder is left behind.
bool makePictureFolder(const QString& folder)
{
    // Checked before any mkpath, so the cleanup below can only remove a folder that this call
    // created.
    const bool existed = QFileInfo(folder).isDir();
    QDir dir(folder);
    const bool made = QDir().mkpath(folder) && dir.mkpath(QStringLiteral("thumbnail"))
        && dir.mkpath(QStringLiteral("tempForUpload"));
    // rmdir removes only empty directories, so the cleanup never takes away anything that was
    // already inside.
    if (!made && !existed && QFileInfo(folder).isDir()) {
        dir.rmdir(QStringLiteral("thumbnail"));
        dir.rmdir(QStringLiteral("tempForUpload"));
        QDir().rmdir(folder);
    }
    return made;
}

} // namespace

PhotoWorksViewController::PhotoWorksViewController() = default;

PhotoWorksViewController::~PhotoWorksViewController()
{
    // Dismisses any open name dialog and drops its word-limit observer, then clears the table's
    // data source and delegate so the table keeps no pointer to this controller.
    releaseNameDialog();
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

void PhotoWorksViewController::viewDidLoad()
{
    GlobalFunction& global = GlobalFunction::sharedGlobalFunction();
    tableView_ = new TableView(this);
    tableView_->setObjectName(QStringLiteral("tableView"));
    // The works library places this screen 44 points down, where its header still covers the
    // next 20 (the status bar's height): the folders start below it.
    tableView_->setGeometry(0, 20, 320, 448);
    tableView_->setRowHeight(PhotoFolderCell::kHeight);
    createButton_ = new Button(this);
    createButton_->setObjectName(QStringLiteral("createButton"));
    createButton_->setGeometry(100, 474, 120, 36);
    createButton_->setTitle(QStringLiteral("新建目录"));
    createButton_->setTitleColor(Qt::white);
    createButton_->setBackgroundImageNamed(QStringLiteral("category_picker_button.png"), {Button::Normal});
    createButton_->setBackgroundImageNamed(QStringLiteral("category_picker_button_highlight.png"),
                                           {Button::Highlighted});
    connect(createButton_, &Button::clicked, this, [this] { createDirectoryButtonAction(); });

    global.adaptViewPosition(createButton_);
    global.adaptViewPositionAndSize(tableView_);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    // The QPointer lets the queued reload skip itself if the controller is destroyed before the
    // reload runs.
    NotificationCenter::defaultCenter().addObserver(this, kPictureChanged, [this](const Notification&) {
        // Posted from any thread; the list is rebuilt from the main thread's session state.
        QPointer<PhotoWorksViewController> self(this);
        mainQueue().asyncIfNeeded([self] {
            if (self)
                self->reloadTableViewData();
        });
    });
}

void PhotoWorksViewController::viewWillAppear(bool)
{
    // Each appearance rebuilds the list, which picks up folders changed while the screen was
    // hidden.
    reloadTableViewData();
}

PhotoWorksViewController::Listing PhotoWorksViewController::listFolders(const QString& defaultFolder,
                                                                       const QString& userFolder, bool loggedIn)
{
    Listing listing;
    // The default folder is listed even when no one is logged in, and that is what keeps row 0 the
    // default folder.
    listing.paths << defaultFolder;
    listing.counts << pictureCountOfFolder(defaultFolder);
    if (!loggedIn || userFolder.isEmpty())
        return listing;
    // Every entry of the user folder becomes a row, hidden ones included. The greater-than
    // comparison puts the newest first, and stable_sort keeps the directory's order among entries
    // with equal dates.
    QFileInfoList folders = QDir(userFolder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    std::stable_sort(folders.begin(), folders.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return creationDate(a) > creationDate(b);
    });
    for (const QFileInfo& folder : folders) {
        listing.paths << folder.absoluteFilePath();
        listing.counts << pictureCountOfFolder(folder.absoluteFilePath());
    }
    return listing;
}

int PhotoWorksViewController::pictureCountOfFolder(const QString& folder)
{
    // A folder holding a.jpg, b.jpg, thumbnail and tempForUpload counts 2, because hidden and
    // system entries are listed too and only the two subfolder names are skipped.
    static const QStringList subfolders = {QStringLiteral("thumbnail"), QStringLiteral("tempForUpload")};
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                       | QDir::System);
    return int(std::count_if(entries.begin(), entries.end(),
                             [](const QString& name) { return !subfolders.contains(name); }));
}

void PhotoWorksViewController::reloadTableViewData()
{
    // A fresh generation makes any reload still in flight stale, because installListing and the
    // thumbnail pass compare their generation against generation_.
    const quint64 generation = ++generation_;
    // The paths and the login state are read here on the main thread and captured by value, so the
    // worker never reads session state itself.
    const QString defaultFolder = MediaFileManager::sharedMediaFileManager().pictureSaveDirectory();
    const QString userFolder = MediaFileManager::sharedMediaFileManager().userPictureDirectory();
    const bool loggedIn = AppGlobalVar::sharedAppGlobalVar().isLogin();
    QPointer<PhotoWorksViewController> self(this);
    globalQueue().async([self, generation, defaultFolder, userFolder, loggedIn] {
        const Listing listing = listFolders(defaultFolder, userFolder, loggedIn);
        mainQueue().async([self, generation, listing] {
            if (self)
                self->installListing(listing, generation);
        });
    });
}

void PhotoWorksViewController::installListing(const Listing& listing, quint64 generation)
{
    // If reload A (generation 1) and reload B (generation 2) overlap, A's listing arrives to find
    // generation_ at 2, and since 1 != 2 it is dropped.
    if (generation != generation_)
        return;
    dataArray_ = listing.paths;
    pictureCountArray_ = listing.counts;
    // Thumbnails are cleared along with the listing, so no old image sits on a row that now holds
    // another folder; the default image shows until makeThumbnails finishes.
    imageArray_.clear();
    if (tableView_)
        tableView_->reloadData();
    makeThumbnails(listing.paths, generation);
}

void PhotoWorksViewController::makeThumbnails(const QStringList& paths, quint64 generation)
{
    QPointer<PhotoWorksViewController> self(this);
    // Loaded once before the worker starts and used for each folder whose thumbnail comes back
    // null, so imageArray_ ends up with one image per path.
    const QImage placeholder = defaultImage();
    globalQueue().async([self, paths, generation, placeholder] {
        QList<QImage> images;
        for (const QString& path : paths) {
            const QImage thumbnail = MediaFileManager::sharedMediaFileManager().thumbnailFromPictureDirectoryPath(path);
            images << (thumbnail.isNull() ? placeholder : thumbnail);
        }
        mainQueue().async([self, generation, images] {
            // A rebuild started in the meantime makes these images stale, so they are dropped even
            // though the controller still exists.
            if (!self || generation != self->generation_)
                return;
            self->imageArray_ = images;
            if (self->tableView_)
                self->tableView_->reloadData();
        });
    });
}

void PhotoWorksViewController::rebuildNow()
{
    // Lists the folders synchronously on the main thread while still bumping the generation, so a
    // background reload in flight is discarded instead of overwriting this result.
    const quint64 generation = ++generation_;
    MediaFileManager& files = MediaFileManager::sharedMediaFileManager();
    installListing(listFolders(files.pictureSaveDirectory(), files.userPictureDirectory(),
                               AppGlobalVar::sharedAppGlobalVar().isLogin()),
                   generation);
}

int PhotoWorksViewController::numberOfRowsInSection(TableView*, int)
{
    return int(dataArray_.size());
}

int PhotoWorksViewController::heightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return PhotoFolderCell::kHeight;
}

TableViewCell* PhotoWorksViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& path)
{
    auto* cell = static_cast<PhotoFolderCell*>(table->dequeueReusableCellWithIdentifier(PhotoFolderCell::reuseIdentifier));
    if (!cell)
        cell = new PhotoFolderCell;
    const int row = path.row;
    // value() gives a null image past the end of the list, which covers the time before the
    // thumbnails arrive; the default image is shown then.
    const QImage image = imageArray_.value(row);
    cell->thumbImageView()->setImage(QPixmap::fromImage(image.isNull() ? defaultImage() : image));
    const int count = pictureCountArray_.value(row, 0);
    cell->folerNameAndCountLabel()->setText(
        QStringLiteral("%1(%2)").arg(QFileInfo(dataArray_.value(row)).fileName()).arg(count));
    cell->deleteButton()->setTitleColor(Qt::gray, Button::Disabled);

    // Only an empty folder can be deleted; otherwise the button is disabled and the cover over it
    // is shown.
    const bool deletable = count == 0;
    cell->deleteButton()->setEnabled(deletable);
    cell->DeleteBgView()->setVisible(!deletable);

    Button* remove = cell->deleteButton();
    Button* edit = cell->editButton();
    remove->setTag(row + kDeleteTagBase);
    edit->setTag(row + kEditTagBase);
    // Cells are reused, so the connections made for an earlier row are cut first; without this,
    // one tap would fire the handlers of several rows.
    remove->disconnect(this);
    edit->disconnect(this);
    connect(remove, &Button::clicked, this, [this, remove] { cellDeleteButtonClicked(remove); });
    connect(edit, &Button::clicked, this, [this, edit] { cellEidtButtonClicked(edit); });

    // Row 0 is the default folder, which can be neither renamed nor deleted, so its cover is
    // hidden along with the buttons.
    const bool defaultFolder = row == 0;
    remove->setVisible(!defaultFolder);
    edit->setVisible(!defaultFolder);
    if (defaultFolder)
        cell->DeleteBgView()->hide();
    return cell;
}

void PhotoWorksViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path)
{
    table->deselectRowAtIndexPath(path);
    const QString folder = dataArray_.value(path.row);
    // value() gives an empty path for a row out of range, and such a row is ignored.
    if (folder.isEmpty())
        return;
    if (ViewController* library = parentViewController())
        library->performSegueWithIdentifier(QStringLiteral("PictureBrowerSegueId"), folder);
    else
        qWarning() << "PhotoWorksViewController: no works library to open" << folder;
}

bool PhotoWorksViewController::isFolderExist(const QString& name) const
{
    // Only the last path component is compared, so a name collides with any listed folder, the
    // default folder included.
    return std::any_of(dataArray_.begin(), dataArray_.end(),
                       [&name](const QString& path) { return QFileInfo(path).fileName() == name; });
}

ViewController* PhotoWorksViewController::presenter()
{
    // The parent shows dialogs and the login screen when there is one; otherwise this controller
    // does.
    return parentViewController() ? parentViewController() : this;
}

void PhotoWorksViewController::releaseNameDialog()
{
    // Both handles are QPointers, so a dialog that has already been destroyed reads as null and is
    // skipped.
    if (textField_)
        GlobalFunction::sharedGlobalFunction().removeTextFiledWordLimitObserver(textField_);
    if (alert_)
        alert_->dismiss();
    alert_.clear();
    textField_.clear();
}

AlertView* PhotoWorksViewController::openNameDialog(const QString& title, const QString& text)
{
    // Only one name dialog is tracked, so opening a new one first closes the previous one.
    releaseNameDialog();
    auto* alert = new AlertView(title);
    alert->setAlertViewStyle(AlertView::Style::PlainTextInput);
    alert->setPresentationStyle(AlertView::PresentationStyle::Pop);
    alert->setDismissalStyle(AlertView::DismissalStyle::Fade);
    TextField* field = alert->textField();
    field->setText(text);
    field->setPlaceholderText(kPlaceholder);
    field->setTag(kNameLimit);
    GlobalFunction::sharedGlobalFunction().observeTextFiledWordLimit(field);
    // The confirming button takes a name of two characters or more.
    connect(field, &TextField::editingChanged, alert, [alert, field] {
        // For example, "ab" (2 characters) enables the confirming button, and "a" disables it
        // again.
        alert->setButtonEnabled(alert->cancelButtonIndex(), field->text().size() >= 2);
    });
    alert_ = alert;
    textField_ = field;
    return alert;
}

void PhotoWorksViewController::cellDeleteButtonClicked(Button* sender)
{
    // A tag of 10003 gives row 3, which is captured while the dialog is open.
    const int row = sender->tag() - kDeleteTagBase;
    auto* alert = new AlertView(QStringLiteral("删除目录"));
    QPointer<PhotoWorksViewController> self(this);
    // The cancel slot carries the confirming title here, so it is that button that deletes the
    // folder; the other button only closes the dialog.
    alert->setCancelButtonTitle(QStringLiteral("确定"), [self, row] {
        if (self)
            self->deleteFolderAtRow(row);
    });
    alert->addButtonWithTitle(QStringLiteral("取消"));
    alert->show();
}

void PhotoWorksViewController::deleteFolderAtRow(int row)
{
    // Row 0 and any row no longer listed are refused.
    if (row <= 0 || row >= dataArray_.size())
        return;
    MediaFileManager::sharedMediaFileManager().deleteMediaFolderAtPath(dataArray_.at(row));
    // The image and count lists can be shorter than the paths while the thumbnails are pending, so
    // each one is trimmed only if it reaches this row.
    if (row < imageArray_.size())
        imageArray_.removeAt(row);
    dataArray_.removeAt(row);
    if (row < pictureCountArray_.size())
        pictureCountArray_.removeAt(row);
    tableView_->deleteRowsAtIndexPaths({IndexPath::forRow(row)}, TableView::RowAnimation::Left);
    QPointer<PhotoWorksViewController> self(this);
    // Once the row animation has run, a full reload refreshes the remaining rows, whose button
    // tags still hold their old row numbers.
    mainQueue().after(kRowReloadDelaySeconds, this, [self] {
        if (self && self->tableView_)
            self->tableView_->reloadData();
    });
}

void PhotoWorksViewController::cellEidtButtonClicked(Button* sender)
{
    const int row = sender->tag() - kEditTagBase;
    if (row <= 0 || row >= dataArray_.size())
        return;
    // The field starts with the current name, and the confirming button starts enabled.
    openRenameDialog(dataArray_.at(row), QFileInfo(dataArray_.at(row)).fileName(), true);
}

void PhotoWorksViewController::openRenameDialog(const QString& path, const QString& text, bool confirmEnabled)
{
    AlertView* alert = openNameDialog(QStringLiteral("重新编辑该目录名字"), text);
    QPointer<PhotoWorksViewController> self(this);
    QPointer<TextField> field(alert->textField());
    alert->setCancelButtonTitle(QStringLiteral("确定"), [self, field, path] {
        if (!self || !field)
            return;
        // The row is looked up again by path on confirmation, because rows may have moved while
        // the dialog was open. A path no longer listed gives -1, and row 0 gives 0; both do
        // nothing.
        const int current = int(self->dataArray_.indexOf(path));
        if (current > 0)
            self->renameFolderAtRow(current, field->text());
    });
    alert->addButtonWithTitle(QStringLiteral("取消"));
    alert->setButtonEnabled(alert->cancelButtonIndex(), confirmEnabled);
    alert->show();
}

void PhotoWorksViewController::renameFolderAtRow(int row, const QString& name)
{
    const QString oldPath = dataArray_.at(row);
    // Confirming the name unchanged does nothing.
    if (name == QFileInfo(oldPath).fileName())
        return;
    // A name already listed is refused as a new folder's is: two rows never share a name.
    if (isFolderExist(name)) {
        GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(QStringLiteral("该目录已存在"), this);
        QPointer<PhotoWorksViewController> self(this);
        // After the error, the dialog reopens 0.1 s later with the refused name and the confirming
        // button off, provided the folder is still listed.
        mainQueue().after(0.1, this, [self, oldPath, name] {
            if (self && self->dataArray_.contains(oldPath))
                self->openRenameDialog(oldPath, name, false);
        });
        return;
    }
    if (!MediaFileManager::sharedMediaFileManager().renameMediaFolderWithOldPath(oldPath, name)) {
        GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(QStringLiteral("重命名失败"), presenter());
        return;
    }
    // The new path keeps the old parent, so /u/pics/Trip renamed to Beach becomes /u/pics/Beach;
    // the upload manager is then given the old and the new path.
    dataArray_[row] = QDir(QFileInfo(oldPath).path()).filePath(name);
    UploadManagerNoQueue::shareManager().pictureFolderRenamed(oldPath, dataArray_[row]);
    // The counts and thumbnails stay where they were, since only this row's path changed.
    tableView_->reloadData();
}

void PhotoWorksViewController::createDirectoryButtonAction()
{
    if (AppGlobalVar::sharedAppGlobalVar().isLogin()) {
        inputNewFolderNameAlertView(QString());
        return;
    }
    ViewControllerPtr login = MainStoryboard::storyboard().instantiateViewControllerWithIdentifier(
        QStringLiteral("LoginViewController"));
    if (!login)
        return;
    // After a successful login, the list is rebuilt synchronously so that the user's folders are
    // there for the duplicate check before the new-folder dialog opens.
    if (auto* handoff = dynamic_cast<LoginHandoff*>(login.get())) {
        handoff->setIsPushFromPreviousController(false);
        QPointer<PhotoWorksViewController> self(this);
        handoff->setSuccessHandler([self] {
            if (!self)
                return;
            self->rebuildNow();
            self->inputNewFolderNameAlertView(QString());
        });
    }
    auto navigation = makeViewController<NavigationController>(login);
    navigation->setNavigationBarHidden(true);
    presenter()->presentViewController(navigation, true);
}

void PhotoWorksViewController::inputNewFolderNameAlertView(const QString& text)
{
    AlertView* alert = openNameDialog(QStringLiteral("新建目录"), text);
    QPointer<PhotoWorksViewController> self(this);
    QPointer<TextField> field(alert->textField());
    alert->setCancelButtonTitle(QStringLiteral("确定"), [self, field] {
        if (self && field)
            self->createFolder(field->text());
    });
    alert->addButtonWithTitle(QStringLiteral("取消"));
    // The button starts disabled; the editingChanged handler enables it once the field holds two
    // characters.
    alert->setButtonEnabled(alert->cancelButtonIndex(), false);
    alert->show();
}

void PhotoWorksViewController::showNewFolder(const QString& text)
{
    inputNewFolderNameAlertView(text);
}

void PhotoWorksViewController::createFolder(const QString& name)
{
    // A duplicate name shows the error, and the new-folder dialog reopens 0.1 s later with the
    // typed name.
    if (isFolderExist(name)) {
        GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(QStringLiteral("该目录已存在"), this);
        QPointer<PhotoWorksViewController> self(this);
        mainQueue().after(0.1, this, [self, name] {
            if (self)
                self->showNewFolder(name);
        });
        return;
    }
    const QString userFolder = MediaFileManager::sharedMediaFileManager().userPictureDirectory();
    // A name that would leave the user's picture folder (or name nothing) makes no folder.
    if (userFolder.isEmpty() || !MediaFileManager::isValidFolderName(name)) {
        qWarning().noquote() << "PhotoWorksViewController: refusing folder name" << name;
        GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(QStringLiteral("新建目录失败"), this);
        return;
    }
    // New folders are made under the user's picture directory, never under the default folder.
    const QString folder = QDir(userFolder).filePath(name);
    if (!makePictureFolder(folder)) {
        qWarning().noquote() << "PhotoWorksViewController: cannot create folder" << folder;
        GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(QStringLiteral("新建目录失败"), this);
        return;
    }
    // A new folder goes to row 1, right after the default folder and ahead of the older user
    // folders; in an empty list it would go to row 0.
    const int at = std::min<int>(1, int(dataArray_.size()));
    dataArray_.insert(at, folder);
    // Before the thumbnails arrive, imageArray_ is empty (size 0 < 1), so nothing is inserted, and
    // cellForRowAtIndexPath shows the default image through value().
    if (imageArray_.size() >= at)
        imageArray_.insert(at, defaultImage());
    if (pictureCountArray_.size() >= at)
        pictureCountArray_.insert(at, 0);
    tableView_->reloadData();
}
