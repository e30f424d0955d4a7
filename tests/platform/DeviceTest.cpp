/*
 * Checks that DeviceInfo reads the model name under a fake system root, preferring the DMI product
 * name over the device-tree model and falling back to "Linux" when neither exists. It also checks
 * that the random DeviceIdentifiers keep the same value between calls.
 */
#include "DeviceIdentifiers.h"
#include "DeviceInfo.h"
#include "TestHelpers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Parent folders are created first so fixtures can sit deep under a fresh root. ASSERT_TRUE in a
// void helper only returns from this helper, not from the calling test.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(DeviceInfo, ModelFromDmiThenDeviceTree)
{
    const QString dmiRoot = testing_support::freshFolder("sys-dmi");
    write(dmiRoot + "/sys/class/dmi/id/product_name", "ThinkPad X1\n");
    // The device-tree model is written as well, six bytes with a trailing NUL, so the first check
    // shows DMI wins when both files exist.
    write(dmiRoot + "/proc/device-tree/model", QByteArray("Board", 6));
    EXPECT_EQ(DeviceInfo::modelIdentifier(dmiRoot), "ThinkPad X1");

    const QString treeRoot = testing_support::freshFolder("sys-tree");
    // Device-tree strings end in a NUL byte, and the expected value shows it is stripped.
    write(treeRoot + "/proc/device-tree/model", QByteArray("Raspberry Pi 4\0", 15));
    EXPECT_EQ(DeviceInfo::modelIdentifier(treeRoot), "Raspberry Pi 4");

    EXPECT_EQ(DeviceInfo::modelIdentifier(testing_support::freshFolder("sys-none")), "Linux");
}

TEST(DeviceIdentifiers, AreRandomFormsKeptAcrossCalls)
{
    const QString udid = DeviceIdentifiers::openUDID();
    EXPECT_EQ(udid.size(), 40);
    EXPECT_EQ(udid, DeviceIdentifiers::openUDID());
    EXPECT_EQ(DeviceIdentifiers::vendorIdentifier().size(), 36);
    EXPECT_EQ(DeviceIdentifiers::vendorIdentifier(), DeviceIdentifiers::vendorIdentifier());
}

} // namespace
