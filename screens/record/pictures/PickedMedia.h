#pragma once

#include <QImage>
#include <QList>
#include <QString>

class ViewController;

// One item a picker hands back: a picture file (album) or a captured image (camera).
struct PickedMedia {
    QString path;
    QImage image;
};

// The owner of a picture picker.
class PicturePickerDelegate {
public:
    virtual ~PicturePickerDelegate() = default;
    virtual void imagePickerControllerDidFinishPicking(ViewController* picker, const QList<PickedMedia>& media) = 0;
    virtual void imagePickerControllerDidCancel(ViewController* picker) = 0;
};
