#pragma once
// Runs a program for end-to-end tests and collects what it printed.
#include <string>
#include <vector>

namespace zr::test {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// argv[0] is the program path; arguments are passed as they are (no shell).
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input = "");
// True when a program of that name is on PATH.
bool HaveTool(const std::string& name);

}  // namespace zr::test
