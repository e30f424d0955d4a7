/*
 * Round-trips values through a UserDefaults file. It writes several types, synchronizes, reopens
 * the file and checks that each value comes back with its type.
 */
#include "TestHelpers.h"
#include "UserDefaults.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

TEST(UserDefaults, ValuesComeBackWithTheirTypesAfterReopening)
{
    const QString file = QDir(testing_support::freshFolder("defaults")).filePath("UserDefaults.ini");
    {
        UserDefaults defaults(file);
        defaults.setObject("account", "player@example.com");
        // Integers are expected back as LongLong, not as the int that was stored.
        defaults.setObject("videoOrientation", 3);
        defaults.setObject("flag", true);
        // Raw bytes, including a zero byte, must come back unchanged.
        defaults.setObject("svSignature", QByteArray("\x00\x01\xff", 3));
        // A key containing a slash, inside a nested map holding a list, must survive the file
        // format.
        defaults.setObject("recentGame", QVariantMap{{"a/b", QVariantList{"x", "y"}}});
        // Text that looks like a number stays a QString after reopening.
        defaults.setObject("number text", "10");
        ASSERT_TRUE(defaults.synchronize());
    }
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.stringForKey("account"), "player@example.com");
    EXPECT_EQ(defaults.objectForKey("videoOrientation").typeId(), QMetaType::LongLong);
    EXPECT_EQ(defaults.integerForKey("videoOrientation"), 3);
    EXPECT_EQ(defaults.objectForKey("flag").typeId(), QMetaType::Bool);
    EXPECT_EQ(defaults.dataForKey("svSignature"), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(defaults.dictionaryForKey("recentGame").value("a/b").toList(), (QVariantList{"x", "y"}));
    EXPECT_EQ(defaults.objectForKey("number text").typeId(), QMetaType::QString);
    // A missing key gives an invalid QVariant and a null string, not just an empty one.
    EXPECT_FALSE(defaults.objectForKey("missing").isValid());
    EXPECT_TRUE(defaults.stringForKey("missing").isNull());
    defaults.removeObjectForKey("account");
    EXPECT_FALSE(defaults.contains("account"));
}

} // namespace
