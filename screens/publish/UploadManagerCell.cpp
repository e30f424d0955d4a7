#include "UploadManagerCell.h"

#include "Button.h"
#include "ImageView.h"
#include "ProgressView.h"
#include "UiFont.h"
#include "UiImage.h"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>
#include <limits>

namespace {

constexpr int kProgressHeight = 2; // drawn at twice this height
constexpr int kStatusTop = 26;
constexpr int kStatusLineHeight = 20;
constexpr int kStatusPoints = 13;
constexpr int kStatusWidth = 100;
constexpr int kSpanningStatusWidth = 160;
// Below the last line of a reason that takes more lines than the row's usual height holds.
constexpr int kStatusBottomMargin = 12;

// The longest start of the text that fits the width, cut after a "，" where one allows; never
// inside a surrogate pair.
qsizetype fittingStart(const QString& text, const QFontMetrics& metrics, int width)
{
    // Commas are tried left to right, and the first whose prefix no longer fits ends the search,
    // since longer prefixes cannot fit either. atComma then holds the end of the last comma prefix
    // that fit.
    qsizetype atComma = 0;
    for (qsizetype i = text.indexOf(u'，'); i >= 0 && metrics.horizontalAdvance(text.left(i + 1)) <= width;
         i = text.indexOf(u'，', i + 1))
        atComma = i + 1;
    if (atComma > 0)
        return atComma;
    // Without a usable comma, characters are added one by one while the prefix fits. Empty text,
    // or a first character wider than the width, gives 0.
    qsizetype length = 0;
    while (length < text.size() && metrics.horizontalAdvance(text.left(length + 1)) <= width)
        ++length;
    // Ending on a high surrogate would split a pair, so the cut moves back one code unit.
    if (length > 0 && length < text.size() && text.at(length - 1).isHighSurrogate())
        --length;
    return length;
}

// The text in as many lines of the width as it needs, up to maximumLines; the last is shortened.
QStringList fittedLines(const QString& text, const QFontMetrics& metrics, int width,
                        qsizetype maximumLines = std::numeric_limits<qsizetype>::max())
{
    QStringList lines;
    QString rest = text;
    // While another line is allowed and the rest is too wide, the fitting start becomes a line.
    // With maximumLines 1 the loop never runs and the text becomes one elided line.
    while (lines.size() + 1 < maximumLines && metrics.horizontalAdvance(rest) > width) {
        const qsizetype length = fittingStart(rest, metrics, width);
        // When nothing fits, breaking here stops the loop from spinning, and the rest is elided on
        // the last line.
        if (length == 0)
            break;
        lines.append(rest.left(length));
        rest.remove(0, length);
    }
    lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
    return lines;
}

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
    // The cell is 320 by 70 until the table sizes the row.
    resize(320, kHeight);
    backgroundImageView_ = new ImageView(this);
    backgroundImageView_->setObjectName(QStringLiteral("backgroundImageView"));
    imageView_ = new ImageView(this);
    imageView_->setObjectName(QStringLiteral("imageView"));
    labelDescribe_ = makeLabel(this, 13);
    labelDescribe_->setObjectName(QStringLiteral("labelDescribe"));
    uploadStatusLabel_ = makeLabel(this, kStatusPoints);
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
    // The background is lowered so the other subviews stay above it.
    backgroundImageView_->lower();
    // The thumbnail is centred vertically: (70 - 62) / 2 = 4 at the usual height.
    imageView_->setGeometry(4, (height() - kThumbnailSide) / 2, kThumbnailSide, kThumbnailSide);
    labelDescribe_->setGeometry(74, 6, 160, 20);
    // A failed row's reason takes as many lines as it needs, over its empty bar and below it.
    const QFontMetrics metrics = uploadStatusLabel_->fontMetrics();
    // More than one line can only come from a spanning label, since statusLines gives any other
    // label exactly one.
    const QStringList lines = statusLines(statusText_, metrics, statusSpansProgress_);
    const bool wrapped = lines.size() > 1;
    uploadStatusLabel_->setGeometry(74, kStatusTop, statusSpansProgress_ ? kSpanningStatusWidth : kStatusWidth,
                                    wrapped ? statusHeight(lines, metrics) : kStatusLineHeight);
    uploadStatusLabel_->setAlignment(Qt::AlignLeft | (wrapped ? Qt::AlignTop : Qt::AlignVCenter));
    progressLabel_->setGeometry(174, kStatusTop, 60, kStatusLineHeight);
    progressLabel_->setVisible(!statusSpansProgress_);
    const QString shown = lines.join(QLatin1Char('\n'));
    uploadStatusLabel_->setText(shown);
    // The tool tip is empty when the lines together make up the whole text, as after breaks at
    // commas. An elided line differs from the text, so the whole text becomes the tip.
    uploadStatusLabel_->setToolTip(lines.join(QString()) == statusText_ ? QString() : statusText_);
    progressView_->setGeometry(74, 52, 160, kProgressHeight * 2);
    progressView_->setVisible(!wrapped);
    // The images are set on every layout, so the bar has them from the constructor's call on.
    progressView_->setProgressImage(UiImage::named(QStringLiteral("upload_progressView_progress.png")));
    progressView_->setTrackImage(UiImage::named(QStringLiteral("upload_progressView_track.png")));
    deleteButton_->setGeometry(w - 80, 8, 70, 26);
    reUploadButton_->setGeometry(w - 80, 38, 70, 26);
}

int UploadManagerCell::heightForStatusText(const QString& text, bool spansProgress)
{
    const QFontMetrics metrics(UiFont::system(kStatusPoints));
    const QStringList lines = statusLines(text, metrics, spansProgress);
    // One line keeps kHeight 70. Several give 26 + their drawn height + 12, but never less than
    // 70; for example, 44 pixels of text give 82.
    return lines.size() > 1 ? std::max(kHeight, kStatusTop + statusHeight(lines, metrics) + kStatusBottomMargin) : kHeight;
}

// A row that spans the percentage wraps its text whole; any other keeps to one shortened line.
QStringList UploadManagerCell::statusLines(const QString& text, const QFontMetrics& metrics, bool spansProgress)
{
    return spansProgress ? fittedLines(text, metrics, kSpanningStatusWidth) : fittedLines(text, metrics, kStatusWidth, 1);
}

// The height the lines take as the label draws them, which is more than the font's line spacing
// times their number.
int UploadManagerCell::statusHeight(const QStringList& lines, const QFontMetrics& metrics)
{
    // The width is the spanning width the lines were fitted to, and the height leaves room for any
    // number of lines.
    const QRect unbounded(0, 0, kSpanningStatusWidth, std::numeric_limits<int>::max() / 2);
    return metrics.boundingRect(unbounded, Qt::AlignLeft | Qt::AlignTop, lines.join(QLatin1Char('\n'))).height();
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
