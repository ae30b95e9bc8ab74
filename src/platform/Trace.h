#pragma once
// Diagnostic trace lines. A trace is one formatted line tagged with its source
// file and line; it goes to standard error when ZURIZO_TRACE=1 and never
// changes behaviour. A log trace is also appended to the log file while that
// file is open. Passwords and digests are never traced.
#include <functional>
#include <string>

namespace zr {

class Trace {
  public:
    // Receives every trace line (text without the file/line tag). Tests install
    // one to check that a step left its trace; returns the previous sink.
    using Sink = std::function<void(const char* file, int line, const std::string& text)>;

    static void Line(const char* file, int line, const char* fmt, ...)
        __attribute__((format(printf, 3, 4)));
    static void Log(const char* file, int line, const char* fmt, ...)
        __attribute__((format(printf, 3, 4)));

    static Sink SetSink(Sink sink);
    static bool ToStderr();

    // The log file ($XDG_STATE_HOME/zurizo/debug.txt); Open truncates it.
    static bool OpenLogFile();
    static bool OpenLogFile(const std::string& path);
    static void CloseLogFile();
    static std::string DefaultLogPath();
};

}  // namespace zr

#define ZR_TRACE(...) ::zr::Trace::Line(__FILE__, __LINE__, __VA_ARGS__)
#define ZR_LOG(...) ::zr::Trace::Log(__FILE__, __LINE__, __VA_ARGS__)
