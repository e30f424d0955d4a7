/*
 * Builds a black screen with a viewfinder, a shutter and a cancel button, and when a video input
 * exists, joins the default camera, an image capture and the viewfinder in one session and starts
 * the camera. The shutter is enabled only while the capture reports ready. A captured image stops
 * the camera and goes to the delegate as a single picked item; cancel stops the camera and tells
 * the delegate. Without a camera the screen still appears, but the session objects stay null and
 * the shutter stays disabled.
 */
#include "CameraPickerViewController.h"

#include "Button.h"
#include "DesktopKeys.h"

#include <QCamera>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoWidget>
#include <QtDebug>

CameraPickerViewController::CameraPickerViewController() = default;

CameraPickerViewController::~CameraPickerViewController()
{
    // Stops the camera before the unique pointers release it.
    if (camera_)
        camera_->stop();
}

bool CameraPickerViewController::isCameraAvailable()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

void CameraPickerViewController::viewDidLoad()
{
    setObjectName(QStringLiteral("CameraPicker"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#CameraPicker { background: black; }"));

    viewfinder_ = new QVideoWidget(this);
    viewfinder_->setGeometry(0, 20, 320, 478);
    shutterButton_ = new Button(this);
    shutterButton_->setObjectName(QStringLiteral("shutterButton"));
    shutterButton_->setGeometry(125, 508, 70, 54);
    shutterButton_->setImageNamed(QStringLiteral("photo_take_button.png"), {Button::Normal});
    shutterButton_->setImageNamed(QStringLiteral("photo_take_button_highlight.png"), {Button::Highlighted});
    // Stays disabled until readyForCaptureChanged turns it on; with no camera that never happens.
    shutterButton_->setEnabled(false);
    connect(shutterButton_, &Button::clicked, this, [this] { takePicture(); });
    auto* cancelButton = new Button(this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setGeometry(10, 516, 60, 40);
    cancelButton->setTitle(QStringLiteral("取消"));
    cancelButton->setTitleColor(Qt::white);
    connect(cancelButton, &Button::clicked, this, [this] { cancel(); });
    DesktopKeys::setRole(cancelButton, DesktopKeys::Role::Back);

    // Returning here leaves session_, camera_ and capture_ null; takePicture, captured and cancel
    // each check before using them.
    if (!isCameraAvailable())
        return;
    session_ = std::make_unique<QMediaCaptureSession>();
    camera_ = std::make_unique<QCamera>(QMediaDevices::defaultVideoInput());
    capture_ = std::make_unique<QImageCapture>();
    session_->setCamera(camera_.get());
    session_->setImageCapture(capture_.get());
    session_->setVideoOutput(viewfinder_);
    // The shutter's enabled state follows the capture's readiness directly, both on and off.
    connect(capture_.get(), &QImageCapture::readyForCaptureChanged, shutterButton_, &Button::setEnabled);
    connect(capture_.get(), &QImageCapture::imageCaptured, this,
            [this](int, const QImage& image) { captured(image); });
    connect(capture_.get(), &QImageCapture::errorOccurred, this,
            [](int, QImageCapture::Error, const QString& message) {
                qWarning().noquote() << "camera: capture failed:" << message;
            });
    connect(camera_.get(), &QCamera::errorOccurred, this, [](QCamera::Error, const QString& message) {
        qWarning().noquote() << "camera:" << message;
    });
    // Started last, after every signal is connected, so no readiness change or error is missed.
    camera_->start();
}

void CameraPickerViewController::takePicture()
{
    // Readiness is checked again, since the capture can stop being ready after the shutter was
    // enabled.
    if (capture_ && capture_->isReadyForCapture())
        capture_->capture();
}

void CameraPickerViewController::captured(const QImage& image)
{
    // The camera stops on any capture result, including a null image.
    if (camera_)
        camera_->stop();
    // A null image is dropped without telling the delegate; a good one is sent with no file path,
    // only the image.
    if (delegate_ && !image.isNull())
        delegate_->imagePickerControllerDidFinishPicking(this, {{QString(), image}});
}

void CameraPickerViewController::cancel()
{
    if (camera_)
        camera_->stop();
    if (delegate_)
        delegate_->imagePickerControllerDidCancel(this);
}
