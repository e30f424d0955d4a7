#include "UploadManagerCell.h"

#include "Button.h"
#include "ImageView.h"
#include "ProgressView.h"
#include "UiFont.h"
#include "UiImage.h"

#include <QLabel>

namespace {

constexpr int kProgressHeight = 2; // drawn at twice this height

QLabel* makeLabel(QWidget* parent, int points)
{
    auto* label = new QLabel(parent);
    label->setFont(UiFont::system(points));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

} // namespace

UploadManagerCell::UploadManagerCell(QWidget* parent)
    : TableViewCell(reuseIdentifier, parent)
{
    resize(320, kHeight);
    backgroundImageView_ = new ImageView(this);
    backgroundImageView_->setObjectName(QStringLiteral("backgroundImageView"));
    imageView_ = new ImageView(this);
    imageView_->setObjectName(QStringLiteral("imageView"));
    labelDescribe_ = makeLabel(this, 13);
    labelDescribe_->setObjectName(QStringLiteral("labelDescribe"));
    uploadStatusLabel_ = makeLabel(this, 13);
    uploadStatusLabel_->setObjectName(QStringLiteral("uploadStatusLabel"));
    progressLabel_ = makeLabel(this, 12);
    progressLabel_->setObjectName(QStringLiteral("progressLabel"));
    progressLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    progressView_ = new ProgressView(this);
    progressView_->setObjectName(QStringLiteral("progressView"));

    deleteButton_ = new Button(this);
    deleteButton_->setObjectName(QStringLiteral("deleteButton"));
    deleteButton_->setTitle(QStringLiteral("删除"));
    deleteButton_->setTitleColor(Qt::white);
    deleteButton_->setTitleFont(UiFont::system(13));
    reUploadButton_ = new Button(this);
    reUploadButton_->setObjectName(QStringLiteral("reUploadButton"));
    reUploadButton_->setTitle(QStringLiteral("重新上传"));
    reUploadButton_->setTitleColor(Qt::white);
    reUploadButton_->setTitleFont(UiFont::system(13));
    layoutSubviews();
}

void UploadManagerCell::resizeEvent(QResizeEvent* event)
{
    TableViewCell::resizeEvent(event);
    layoutSubviews();
}

void UploadManagerCell::layoutSubviews()
{
    const int w = width();
    backgroundImageView_->setGeometry(0, 0, w, height());
    backgroundImageView_->lower();
    imageView_->setGeometry(4, (height() - kThumbnailSide) / 2, kThumbnailSide, kThumbnailSide);
    labelDescribe_->setGeometry(74, 6, 160, 20);
    uploadStatusLabel_->setGeometry(74, 26, statusSpansProgress_ ? 160 : 100, 20);
    progressLabel_->setGeometry(174, 26, 60, 20);
    progressLabel_->setVisible(!statusSpansProgress_);
    const QString shown =
        uploadStatusLabel_->fontMetrics().elidedText(statusText_, Qt::ElideRight, uploadStatusLabel_->width());
    uploadStatusLabel_->setText(shown);
    uploadStatusLabel_->setToolTip(shown == statusText_ ? QString() : statusText_);
    progressView_->setGeometry(74, 52, 160, kProgressHeight * 2);
    progressView_->setProgressImage(UiImage::named(QStringLiteral("upload_progressView_progress.png")));
    progressView_->setTrackImage(UiImage::named(QStringLiteral("upload_progressView_track.png")));
    deleteButton_->setGeometry(w - 80, 8, 70, 26);
    reUploadButton_->setGeometry(w - 80, 38, 70, 26);
}

void UploadManagerCell::setStatusSpansProgress(bool spans)
{
    statusSpansProgress_ = spans;
    layoutSubviews();
}

void UploadManagerCell::setStatusText(const QString& text)
{
    statusText_ = text;
    layoutSubviews();
}
