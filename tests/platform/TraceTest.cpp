/*
 * Tests Trace logging. ZR_TRACE and ZR_LOG both reach the capture sink, but only ZR_LOG messages
 * go to the log file, each on a line of its own. Long messages are truncated, and the default log
 * path is built from XDG_STATE_HOME.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/Trace.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"

namespace zr {
namespace {

TEST(Trace, LinesReachTheSinkAndLogLinesTheLogFile) {
    test::TempDir dir;
    const std::string log = dir.File("state/zurizo/debug.txt");
    ASSERT_TRUE(Trace::OpenLogFile(log));
    {
        test::TraceCapture capture;
        ZR_TRACE("plain %d\n", 1);
        ZR_LOG("logged %s\n", "two");
        ZR_LOG("without an end of line");
        EXPECT_TRUE(capture.Contains("plain 1\n"));
        EXPECT_TRUE(capture.Contains("logged two\n"));
    }
    Trace::CloseLogFile();
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    // Plain traces stay out of the log; every message is a line of its own.
    EXPECT_EQ(text.str(), "logged two\nwithout an end of line\n");
}

TEST(Trace, LogLinesAreCutAt512Characters) {
    test::TraceCapture capture;
    const std::string longText(2000, 'x');
    ZR_LOG("%s", longText.c_str());
    ASSERT_EQ(capture.Lines().size(), 1u);
    // Of the 2000 characters, 511 reach the single captured line.
    EXPECT_EQ(capture.Lines()[0].size(), 511u);
}

TEST(Trace, DefaultLogPathFollowsXdgStateHome) {
    ::setenv("XDG_STATE_HOME", "/tmp/zr-state", 1);
    EXPECT_EQ(Trace::DefaultLogPath(), "/tmp/zr-state/zurizo/debug.txt");
    ::unsetenv("XDG_STATE_HOME");
}

}  // namespace
}  // namespace zr
