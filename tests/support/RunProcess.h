#pragma once
// Runs a program for end-to-end tests and collects what it printed.
#include <string>
#include <vector>

namespace zr::test {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    bool timedOut = false;  // killed after the time limit
};

// argv[0] is the program path; arguments are passed as they are (no shell).
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input = "");
// The same with a time limit: a program still running after `seconds` is
// killed (SIGKILL) and reported as timed out.
ProcessResult RunProcessFor(const std::vector<std::string>& argv, double seconds);
// True when a program of that name is on PATH.
bool HaveTool(const std::string& name);

}  // namespace zr::test
