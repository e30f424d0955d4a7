/*
 * Tests UploadTaskRegistration against the fake server's sync route: which answers count as a
 * failed registration, that a second sync replaces the first, and what happens when the
 * registration is deleted mid-request or from inside its own completion callback. Each test makes
 * a registration for the fixture's task, calls sync, then spins the event loop until a callback
 * counter moves.
 */
#include "ServiceTestSupport.h"
#include "UploadTaskRegistration.h"

namespace {

using std::chrono::milliseconds;

class UploadTaskRegistrationTest : public ServiceTest {
protected:
    // One task shared by every registration in a test; both callbacks check they are handed this
    // same pointer back.
    std::shared_ptr<UploadTask> task = [] {
        auto t = std::make_shared<UploadTask>();
        t->setParaDict({{"bid", "10001"}, {"aid", "501"}, {"sid", "601"}, {"id", "777"}, {"is_plavory", "1"}, {"appid", "2807"}});
        return t;
    }();
    int succeeded = 0;
    int failed = 0;

    // Counts each outcome, so a test can tell whether either callback ran and how often.
    void sync(UploadTaskRegistration& registration)
    {
        registration.SyncToPlavoryWithSuccess([this](const auto& t) { ++succeeded; EXPECT_EQ(t, task); },
                                              [this](const auto& t) { ++failed; EXPECT_EQ(t, task); });
    }
};

TEST_F(UploadTaskRegistrationTest, OnlyAFailedRequestFailsTheRegistration)
{
    // Only a dropped connection reaches the failure callback; a refusal code or an HTML page still
    // ends in the success callback.
    const struct {
        const char* name;
        FakeResponse response;
        int succeeded;
        int failed;
    } cases[] = {
        {"accepted", FakeResponse::json(R"({"code":0})"), 1, 0},
        {"refused", FakeResponse::json(R"({"code":3,"msg":"no"})"), 1, 0},
        {"notJson", FakeResponse::html("<html></html>"), 1, 0},
        {"dropped", FakeResponse::of(FakeResponse::Action::DropOnRequest), 0, 1},
    };
    for (const auto& c : cases) {
        // The counters live in the fixture, so they are zeroed for every case of the loop.
        succeeded = failed = 0;
        server.answer("/durnix/video/sync_info/from_app", c.response);
        UploadTaskRegistration registration(task);
        sync(registration);
        EXPECT_TRUE(testing_support::waitUntil([&] { return succeeded + failed > 0; })) << c.name;
        EXPECT_EQ(succeeded, c.succeeded) << c.name;
        EXPECT_EQ(failed, c.failed) << c.name;
    }
    EXPECT_EQ(server.requests().first().member("id"), QJsonValue("777"));
    EXPECT_EQ(server.requests().first().signatureValid, true);
}

TEST_F(UploadTaskRegistrationTest, SecondRegistrationCancelsTheFirst)
{
    FakeResponse slow = FakeResponse::json(R"({"code":0})");
    slow.delayMs = 150;
    server.answer("/durnix/video/sync_info/from_app", slow);
    UploadTaskRegistration registration(task);
    sync(registration);
    // Waiting for the first request to reach the server makes the second sync start while the
    // first answer is still held back 150 ms; both requests arrive, yet only one success may
    // follow.
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.requestCount() == 1; }));
    sync(registration);
    EXPECT_TRUE(testing_support::waitUntil([&] { return succeeded > 0; }));
    testing_support::spinEventLoop(milliseconds(300));
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(UploadTaskRegistrationTest, RegistrationDeletedMidRequestCallsNothing)
{
    FakeResponse slow = FakeResponse::json(R"({"code":0})");
    slow.delayMs = 100;
    server.answer("/durnix/video/sync_info/from_app", slow);
    auto registration = std::make_unique<UploadTaskRegistration>(task);
    sync(*registration);
    registration.reset();
    // 250 ms outlasts the 100 ms delay, so any callback still pending would have run by now.
    testing_support::spinEventLoop(milliseconds(250));
    EXPECT_EQ(succeeded + failed, 0);
}

TEST_F(UploadTaskRegistrationTest, CompletionMayDeleteTheRegistration)
{
    server.answer("/durnix/video/sync_info/from_app", FakeResponse::json(R"({"code":0})"));
    auto* registration = new UploadTaskRegistration(task);
    // The success callback deletes the registration while it is still reporting; the test needs
    // only the counter to reach 1.
    registration->SyncToPlavoryWithSuccess([&](const auto&) { ++succeeded; delete registration; });
    EXPECT_TRUE(testing_support::waitUntil([&] { return succeeded == 1; }));
}

} // namespace
