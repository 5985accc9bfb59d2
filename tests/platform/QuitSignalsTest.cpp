// The signals that ask the program to end: each comes to the event loop as a request, a second
// one ends the process at once, and one that was ignored at the start stays ignored.
#include "QuitSignals.h"

#include "TestMain.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int Handled[] = { SIGTERM, SIGHUP, SIGINT };

TEST(QuitSignals, EachComesToTheEventLoopAndASecondOneEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal : Handled) {
        SCOPED_TRACE(signal);
        {
            QuitSignals quitSignals;
            ASSERT_TRUE(quitSignals.isValid());
            QSignalSpy received(&quitSignals, &QuitSignals::received);
            std::raise(signal);
            ASSERT_TRUE(received.wait(10000));
            EXPECT_EQ(received.constFirst().constFirst().toInt(), signal);
        }
        EXPECT_EXIT(
            {
                QuitSignals quitSignals;
                std::raise(signal);
                std::raise(signal);
                std::exit(0);
            },
            ::testing::KilledBySignal(signal), "");
    }
}

TEST(QuitSignals, ASignalIgnoredAtTheStartStaysIgnored)
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before = {};
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &before), 0);
    {
        QuitSignals quitSignals;
        QSignalSpy received(&quitSignals, &QuitSignals::received);
        std::raise(SIGHUP);
        std::raise(SIGTERM);
        ASSERT_TRUE(received.wait(10000));
        EXPECT_EQ(received.size(), 1);
        EXPECT_EQ(received.constFirst().constFirst().toInt(), SIGTERM);
    }
    struct sigaction after = {};
    sigaction(SIGHUP, &before, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
}

} // namespace
