/*
 * Checks MemoryKeychain. Writes and reads report through callbacks only after the call returns,
 * while a delete with no context or callback is visible at once through storedPassword.
 */
#include "MemoryKeychain.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace {

TEST(MemoryKeychain, StoresReadsAndDeletesAsynchronously)
{
    MemoryKeychain keychain;
    QObject context;
    bool written = false;
    keychain.setPassword("pw", "service", "a@b.c", &context, [&](bool ok) { written = ok; });
    EXPECT_FALSE(written);
    ASSERT_TRUE(testing_support::waitUntil([&] { return written; }));

    // The outer optional tells whether the callback ran at all; the inner one holds the password
    // it gave.
    std::optional<std::optional<QString>> read;
    keychain.passwordForService("service", "a@b.c", &context, [&](std::optional<QString> p) { read = p; });
    ASSERT_TRUE(testing_support::waitUntil([&] { return read.has_value(); }));
    EXPECT_EQ(*read, QString("pw"));

    keychain.deletePasswordForService("service", "a@b.c", nullptr, {});
    EXPECT_FALSE(keychain.storedPassword("service", "a@b.c"));
}

} // namespace
