/*
 * Builds a published-list row from the shared video_row part makers, each made a child of the
 * cell, with the share button at 0 and delete at 1, under the cell's kReuseIdentifier.
 */
#include "DistributedVideoCell.h"

#include "VideoRowParts.h"

DistributedVideoCell::DistributedVideoCell(QWidget* parent)
    : TableViewCell(kReuseIdentifier, parent),
      thumbImageView_(video_row::makeThumbnail(this)),
      videoTimeLabel_(video_row::makeTimeLabel(this)),
      videoNameLabel_(video_row::makeNameLabel(this)),
      deleteButton_(video_row::makeSideButton(this, QStringLiteral("deleteButton"), QStringLiteral("删除"), 1)),
      playButton_(video_row::makePlayButton(this)),
      sharedButton_(video_row::makeSideButton(this, QStringLiteral("sharedButton"), QStringLiteral("分享"), 0))
{
}
