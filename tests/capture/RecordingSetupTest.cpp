/*
 * Checks that RecordingSetup::standard() puts its save and temp folders under Documents and
 * registers videos in the default Store. It also checks that registering a name already there
 * leaves a single, fresh row, without the title set earlier.
 */
#include "RecordingSetup.h"
#include "Store.h"
#include "TestHelpers.h"
#include "VideoInfo.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

TEST(RecordingSetup, SavingUnderAnExistingNameReplacesItsVideoInfoRow)
{
    Store store(QDir(testing_support::freshFolder("setup-store")).filePath("Vantelor.sqlite"));
    ASSERT_TRUE(store.open());
    // standard() registers through the default store, so it is set first and cleared at the end.
    Store::setDefaultStore(&store);

    const RecordingSetup setup = RecordingSetup::standard();
    ASSERT_TRUE(setup.registerVideo);
    EXPECT_TRUE(setup.videoSaveDirectory.endsWith("Documents/我的视频"));
    EXPECT_TRUE(setup.videoTempDirectory.endsWith("Documents/VideoTemp"));

    ASSERT_TRUE(setup.registerVideo("20140305_090702.mp4"));
    std::optional<VideoInfo> first = VideoInfo::findByVideoName("20140305_090702.mp4", store);
    ASSERT_TRUE(first.has_value());
    first->setEditTitle("an old title");
    ASSERT_TRUE(first->save(store));
    ASSERT_TRUE(setup.registerVideo("20140305_090702.mp4"));
    ASSERT_TRUE(setup.registerVideo("20140305_090703.mp4"));

    const QList<VideoInfo> all = VideoInfo::findAll(store);
    // Two rows, not three: the second registration of the first name replaced its row.
    ASSERT_EQ(all.size(), 2);
    const std::optional<VideoInfo> replaced = VideoInfo::findByVideoName("20140305_090702.mp4", store);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_TRUE(replaced->editTitle().isNull()) << "only videoName is set on a new row";
    Store::setDefaultStore(nullptr);
}

} // namespace
