#pragma once

#include "TableView.h"
#include "ViewController.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>

#include "AlertView.h"
class Button;
class TextField;

// The picture tab of the works library: row 0 is the default picture folder, then (when someone
// is logged in) the user's own picture folders, newest first, each with its newest picture and its
// picture count. Folders are opened, renamed, deleted and created here.
class PhotoWorksViewController : public ViewController, private TableViewDataSource, private TableViewDelegate {
    Q_OBJECT
public:
    PhotoWorksViewController();
    ~PhotoWorksViewController() override;

    // Rebuilds the list: paths and counts first (the table shows them with placeholder images),
    // then the thumbnails. The listing runs on the worker pool.
    void reloadTableViewData();
    void createDirectoryButtonAction();
    void cellDeleteButtonClicked(Button* sender);
    void cellEidtButtonClicked(Button* sender);
    bool isFolderExist(const QString& name) const;
    // Opens the new-folder dialog with the text in its field (a null text for none).
    void inputNewFolderNameAlertView(const QString& text);
    void showNewFolder(const QString& text);

    const QStringList& dataArray() const { return dataArray_; }
    const QList<QImage>& imageArray() const { return imageArray_; }
    const QList<int>& pictureCountArray() const { return pictureCountArray_; }
    TableView* tableView() const { return tableView_; }
    Button* createButton() const { return createButton_; }
    AlertView* nameAlert() const { return alert_; }

    // The picture count of a folder: its entries but the "thumbnail" and "tempForUpload" folders.
    static int pictureCountOfFolder(const QString& folder);

    static constexpr double kRowReloadDelaySeconds = 0.25;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    struct Listing {
        QStringList paths;
        QList<int> counts;
    };

    static Listing listFolders(const QString& defaultFolder, const QString& userFolder, bool loggedIn);
    void installListing(const Listing& listing, quint64 generation);
    void makeThumbnails(const QStringList& paths, quint64 generation);
    void rebuildNow();

    int numberOfRowsInSection(TableView* table, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
    int heightForRowAtIndexPath(TableView* table, const IndexPath& path) override;
    void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;

    AlertView* openNameDialog(const QString& title, const QString& text);
    void releaseNameDialog();
    void deleteFolderAtRow(int row);
    // The rename dialog of the folder at the path; the confirming button starts as asked.
    void openRenameDialog(const QString& path, const QString& text, bool confirmEnabled);
    void renameFolderAtRow(int row, const QString& name);
    void createFolder(const QString& name);
    ViewController* presenter();

    QPointer<TextField> textField_;
    QPointer<AlertView> alert_;
    TableView* tableView_ = nullptr;
    Button* createButton_ = nullptr;
    QStringList dataArray_;
    QList<QImage> imageArray_;
    QList<int> pictureCountArray_;
    quint64 generation_ = 0;
};
