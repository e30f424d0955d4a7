#pragma once

#include "CollectionView.h"
#include "IndexPath.h"
#include "PickedMedia.h"
#include "ViewController.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QStringList>

class Button;
class QLabel;

// Picks several pictures of a folder of the user's pictures (the desktop's pictures folder by
// default) from a grid: a tap marks or unmarks one, "选择全部" marks all (up to the maximum),
// "取消选择全部" unmarks all. Done is possible with between the minimum and the maximum marked.
// The delegate is not owned.
class PicturePickerViewController : public ViewController, private CollectionViewDataSource, private CollectionViewDelegate {
    Q_OBJECT
public:
    PicturePickerViewController();
    ~PicturePickerViewController() override;

    // QStandardPaths' pictures folder.
    static QString defaultFolder();

    void setFolder(const QString& folder) { folder_ = folder; }
    QString folder() const { return folder_; }
    void setDelegate(PicturePickerDelegate* delegate) { delegate_ = delegate; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setMinimumNumberOfSelection(int count) { minimum_ = count; }
    void setMaximumNumberOfSelection(int count) { maximum_ = count; }

    // The pictures of the folder (files Qt can read as images), newest first.
    const QStringList& pictures() const { return pictures_; }
    QList<int> selectedIndexes() const { return selected_; }
    // Marks or unmarks the picture; marking beyond the maximum is refused (false).
    bool toggleSelectionAtIndex(int index);
    void selectAll();
    void deselectAll();
    bool canFinish() const;
    void done();
    void cancel();

    CollectionView* collectionView() const { return collectionView_; }
    Button* doneButton() const { return doneButton_; }

protected:
    void viewDidLoad() override;

private:
    int numberOfItemsInSection(CollectionView* view, int section) override;
    ReusableView* cellForItemAtIndexPath(CollectionView* view, const IndexPath& path) override;
    void didSelectItemAtIndexPath(CollectionView* view, const IndexPath& path) override;
    void didDeselectItemAtIndexPath(CollectionView* view, const IndexPath& path) override;

    void listPictures();
    void requestThumbnail(int index);
    void selectionChanged();

    QString folder_;
    PicturePickerDelegate* delegate_ = nullptr;
    bool allowsMultipleSelection_ = false;
    int minimum_ = 0;
    int maximum_ = 0;
    QStringList pictures_;
    QList<int> selected_;
    QHash<int, QImage> thumbnails_;
    QSet<int> requested_;
    CollectionView* collectionView_ = nullptr;
    Button* doneButton_ = nullptr;
    Button* selectAllButton_ = nullptr;
    QLabel* countLabel_ = nullptr;
};
