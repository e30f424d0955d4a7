#pragma once

#include "IndexPath.h"
#include "ViewController.h"

#include <QString>

#include <functional>

class Button;
class PictureRotationView;

// One picture full-size: turned left or right in quarter turns, the turn saved into the picture
// and its thumbnail, or the picture deleted. The opener hears of a save or a deletion through
// pictureDidEidtedHandler.
class EidtPictureViewController : public ViewController {
    Q_OBJECT
public:
    using EditedHandler = std::function<void(const QString& picturePath, const IndexPath& indexPath, bool deleted)>;

    QString picturePath() const { return picturePath_; }
    void setPicturePath(const QString& path) { picturePath_ = path; }
    IndexPath indexPath() const { return indexPath_; }
    void setIndexPath(const IndexPath& path) { indexPath_ = path; }
    EditedHandler pictureDidEidtedHandler() const { return handler_; }
    void setPictureDidEidtedHandler(EditedHandler handler) { handler_ = std::move(handler); }

    qint64 rotation() const { return rotation_; }
    // Stores the turn; any value but 0 also shows the save button.
    void setRotation(qint64 rotation);
    // Stores the turn kept within -4..4 and shows it, over 0.3 s when animated.
    void setRotation(qint64 rotation, bool animated);

    void rotationLeftButtonAction();
    void rotationRightButtonAction();
    void saveButtonAction();
    void deleteButtonAction();
    void sharedButtonAction() {}
    void back();
    void repositionImageView();

    Button* saveButton() const { return saveButton_; }
    PictureRotationView* imageView() const { return imageView_; }

    static constexpr double kTurnSeconds = 0.3;

protected:
    void viewDidLoad() override;

private:
    void deletePicture();
    void rewriteTurned(const QString& path, int quarterTurns) const;

    qreal imageOriginalAngle_ = 0;
    qint64 rotation_ = 0;
    PictureRotationView* imageView_ = nullptr;
    QWidget* footerView_ = nullptr;
    Button* saveButton_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* content_ = nullptr;
    QString picturePath_;
    IndexPath indexPath_;
    EditedHandler handler_;
};
