#pragma once

#include "PickedMedia.h"
#include "ViewController.h"

#include <memory>

class Button;
class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QVideoWidget;

// Takes one photo with the computer's camera (Qt Multimedia): a live view, a shutter and a cancel
// button. The delegate is not owned.
class CameraPickerViewController : public ViewController {
    Q_OBJECT
public:
    CameraPickerViewController();
    ~CameraPickerViewController() override;

    // Whether the system offers a camera at all.
    static bool isCameraAvailable();

    void setDelegate(PicturePickerDelegate* delegate) { delegate_ = delegate; }
    void takePicture();
    void cancel();

protected:
    void viewDidLoad() override;

private:
    void captured(const QImage& image);

    PicturePickerDelegate* delegate_ = nullptr;
    std::unique_ptr<QMediaCaptureSession> session_;
    std::unique_ptr<QCamera> camera_;
    std::unique_ptr<QImageCapture> capture_;
    QVideoWidget* viewfinder_ = nullptr;
    Button* shutterButton_ = nullptr;
};
