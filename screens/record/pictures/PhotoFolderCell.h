#pragma once

#include "TableViewCell.h"

class Button;
class ImageView;
class QLabel;

// A row of the picture folder list: the folder's newest picture, "name(count)", and the rename
// and delete buttons. DeleteBgView covers the delete button while it cannot be used and swallows
// taps on it.
class PhotoFolderCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString reuseIdentifier = QStringLiteral("PhotoFolderCell");
    static constexpr int kHeight = 70;

    PhotoFolderCell();

    ImageView* thumbImageView() const { return thumbImageView_; }
    QLabel* folerNameAndCountLabel() const { return folerNameAndCountLabel_; }
    Button* deleteButton() const { return deleteButton_; }
    Button* editButton() const { return editButton_; }
    QWidget* DeleteBgView() const { return deleteBgView_; }

private:
    ImageView* thumbImageView_ = nullptr;
    QLabel* folerNameAndCountLabel_ = nullptr;
    Button* deleteButton_ = nullptr;
    Button* editButton_ = nullptr;
    QWidget* deleteBgView_ = nullptr;
};
