#include "NetworkAccess.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A test program may define this to settle what must precede the QApplication (Qt's scale).
__attribute__((weak)) void beforeTestApplication();

// Every test program runs with a QApplication (screens need one) and, unless the caller
// chose one, a VANTELOR_HOME of its own so that no test touches the user's files or services.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // The same UTF-8 locale whatever the caller's, for this process and the programs it starts.
    qputenv("LANG", "C.UTF-8");
    qputenv("LC_ALL", "C.UTF-8");
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("VANTELOR_HOME"))
        qputenv("VANTELOR_HOME", home.path().toUtf8());
    // Analytics started by a launch in a test posts to a closed local port, never to the network.
    for (const char* variable : {"VANTELOR_ANALYTICS_URL", "VANTELOR_ANALYTICS_FALLBACK_URL", "VANTELOR_ANALYTICS_CONFIG_URL",
                                 "VANTELOR_ANALYTICS_CONFIG_FALLBACK_URL", "VANTELOR_ANALYTICS_AD_URL", "VANTELOR_ANALYTICS_UPDATE_URL",
                                 "VANTELOR_ANALYTICS_UPDATE_FALLBACK_URL", "VANTELOR_ANALYTICS_SHARE_URL"}) {
        if (qEnvironmentVariableIsEmpty(variable))
            qputenv(variable, "http://127.0.0.1:9");
    }
    if (beforeTestApplication)
        beforeTestApplication();
    QApplication app(argc, argv);
    QApplication::setApplicationName("vantelor-tests");
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    NetworkAccess::release();
    return result;
}
