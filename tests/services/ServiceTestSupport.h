#pragma once

#include "AppGlobalVar.h"
#include "FakeWebServer.h"
#include "ServiceBase.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Remembers what a service told its owner.
class RecordingServiceDelegate : public ServiceBaseDelegate {
public:
    void serviceFinished(ServiceBase*) override { ++finished; }
    void serviceFailed(ServiceBase*, const ServiceError& e) override
    {
        ++failed;
        error = e;
    }
    bool waitForAnswer() const
    {
        return testing_support::waitUntil([this] { return finished + failed > 0; });
    }

    int finished = 0;
    int failed = 0;
    ServiceError error;
};

// A fake server answering for the web API, the photo service and the game site, and a signed-in
// user "10001".
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        server.useForServices();
        AppGlobalVar& session = AppGlobalVar::sharedAppGlobalVar();
        session.setBid(QStringLiteral("10001"));
        session.setNickName(QStringLiteral("玩家"));
    }
    void TearDown() override { AppGlobalVar::sharedAppGlobalVar().cleanDataForLogout(); }

    // Starts the service and waits for the delegate to hear of it.
    template <typename Service>
    bool run(Service& service, RecordingServiceDelegate& delegate)
    {
        service.setDelegate(&delegate);
        service.start();
        return delegate.waitForAnswer();
    }

    RecordedRequest lastRequest() const
    {
        testing_support::waitUntil([this] { return server.requestCount() > 0; });
        const QList<RecordedRequest> all = server.requests();
        return all.isEmpty() ? RecordedRequest() : all.last();
    }

    FakeWebServer server;
};
