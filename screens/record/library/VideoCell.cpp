/*
 * Builds the local-video row from the shared video_row parts. The play button is declared and so
 * created last, which stacks it above the thumbnail it covers, so it receives the taps.
 */
#include "VideoCell.h"

#include "VideoRowParts.h"

VideoCell::VideoCell(QWidget* parent)
    : TableViewCell(kReuseIdentifier, parent),
      thumbImageView_(video_row::makeThumbnail(this)),
      videoTimeLabel_(video_row::makeTimeLabel(this)),
      videoNameLabel_(video_row::makeNameLabel(this)),
      distributeButton_(video_row::makeSideButton(this, QStringLiteral("distributeButton"), QStringLiteral("发布"), 0)),
      deleteButton_(video_row::makeSideButton(this, QStringLiteral("deleteButton"), QStringLiteral("删除"), 1)),
      playButton_(video_row::makePlayButton(this))
{
}
