/*
 * Writes trace and log lines to standard error, an optional log file and an optional sink, all
 * under one mutex. Lines from several threads therefore do not interleave, and the sink or file
 * cannot be swapped mid-line. Line and Log format into fixed buffers of different sizes; Log also
 * has Emit write the log file.
 */
#include "platform/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/XdgDirs.h"

namespace zr {
namespace {

std::mutex g_mutex;
Trace::Sink g_sink;
FILE* g_logFile = nullptr;

const char* BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void Emit(const char* file, int line, const char* text, bool toLog) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // One message a line in the outputs, whether or not its text ends one.
    const size_t length = std::strlen(text);
    // Text "abc" gets "\n" added; "abc\n" gets none.
    const char* end = length > 0 && text[length - 1] == '\n' ? "" : "\n";
    if (Trace::ToStderr()) std::fprintf(stderr, "%s(%d): %s%s", BaseName(file), line, text, end);
    if (toLog && g_logFile) {
        std::fprintf(g_logFile, "%s%s", text, end);
        // Flushed per line so that the file is current even if the program dies.
        std::fflush(g_logFile);
    }
    // The sink runs under the lock, so a sink that traces again would block on this non-recursive
    // mutex.
    if (g_sink) g_sink(file, line, text);
}

}  // namespace

bool Trace::ToStderr() {
    // Read once, at the first call; only exactly "1" enables it.
    static const bool enabled = [] {
        const char* v = std::getenv("ZURIZO_TRACE");
        return v && std::strcmp(v, "1") == 0;
    }();
    return enabled;
}

void Trace::Line(const char* file, int line, const char* fmt, ...) {
    // Longer text is cut at 1023 characters.
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    Emit(file, line, buf, false);
}

void Trace::Log(const char* file, int line, const char* fmt, ...) {
    char buf[512];  // log lines are cut at 512 characters
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    Emit(file, line, buf, true);
}

Trace::Sink Trace::SetSink(Sink sink) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Sink old = std::move(g_sink);
    g_sink = std::move(sink);
    return old;
}

std::string Trace::DefaultLogPath() {
    return XdgDirs::AppFolder(XdgKind::State) + "/debug.txt";
}

bool Trace::OpenLogFile() {
    return OpenLogFile(DefaultLogPath());
}

bool Trace::OpenLogFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // The file is opened before the lock is taken. A failed open still closes the previous file,
    // so file logging stops and false is returned.
    FILE* f = std::fopen(path.c_str(), "w");
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_logFile) std::fclose(g_logFile);
    g_logFile = f;
    return f != nullptr;
}

void Trace::CloseLogFile() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_logFile) std::fclose(g_logFile);
    g_logFile = nullptr;
}

}  // namespace zr
