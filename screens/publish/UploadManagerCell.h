#pragma once

#include "TableViewCell.h"
#include "Button.h"
#include "ImageView.h"
#include "ProgressView.h"

#include <QFontMetrics>
#include <QLabel>

#include <QPointer>


// One row of the upload list: thumbnail, size and network policy, state, progress, and the
// delete and send-again buttons.
class UploadManagerCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString reuseIdentifier = QStringLiteral("UploadManagerCell");
    static constexpr int kHeight = 70;
    static constexpr int kThumbnailSide = 62;

    explicit UploadManagerCell(QWidget* parent = nullptr);

    ImageView* imageView() const { return imageView_; }
    ImageView* backgroundImageView() const { return backgroundImageView_; }
    QLabel* progressLabel() const { return progressLabel_; }
    ProgressView* progressView() const { return progressView_; }
    QLabel* labelDescribe() const { return labelDescribe_; }
    Button* deleteButton() const { return deleteButton_; }
    Button* reUploadButton() const { return reUploadButton_; }
    QLabel* uploadStatusLabel() const { return uploadStatusLabel_; }

    // Lays the subviews out again, giving the progress bar its images and double height.
    void layoutSubviews();
    // A failed row's state label takes the room of the percentage too, which it hides; where its
    // text takes more than one line, also that of the (empty) bar, which it hides too, and what it
    // needs below it (heightForStatusText).
    void setStatusSpansProgress(bool spans);
    // Shows the text in the state label: where it spans the percentage, whole, broken after a "，"
    // where it takes more than one line; otherwise shortened to one line, with the whole text as
    // the label's tool tip.
    void setStatusText(const QString& text);
    // The height of a row whose state label shows the text: kHeight, or more where the text takes
    // more lines than the row holds.
    static int heightForStatusText(const QString& text, bool spansProgress);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static QStringList statusLines(const QString& text, const QFontMetrics& metrics, bool spansProgress);
    static int statusHeight(const QStringList& lines, const QFontMetrics& metrics);

    QPointer<ImageView> backgroundImageView_;
    QPointer<ImageView> imageView_;
    QPointer<QLabel> progressLabel_;
    QPointer<ProgressView> progressView_;
    QPointer<QLabel> labelDescribe_;
    QPointer<Button> deleteButton_;
    QPointer<Button> reUploadButton_;
    QPointer<QLabel> uploadStatusLabel_;
    QString statusText_;
    bool statusSpansProgress_ = false;
};
