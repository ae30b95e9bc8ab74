/*
 * Spawns a program with stdin, stdout and stderr redirected to files in a throwaway folder, waits
 * for it, then reads both output files back. RunProcess and RunProcessFor both go through
 * RunProcessLimited, where a limit of zero means waiting without end. HaveTool looks for an
 * executable along PATH.
 */
#include "support/RunProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/TempDir.h"

extern char** environ;

namespace zr::test {
namespace {

// Returns an empty string for a missing or empty file.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

ProcessResult RunProcessLimited(const std::vector<std::string>& argv, const std::string& input,
                                double seconds);

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input) {
    return RunProcessLimited(argv, input, 0);
}

ProcessResult RunProcessFor(const std::vector<std::string>& argv, double seconds) {
    return RunProcessLimited(argv, "", seconds);
}

ProcessResult RunProcessLimited(const std::vector<std::string>& argv, const std::string& input,
                                double seconds) {
    TempDir dir;
    const std::string inPath = dir.File("in"), outPath = dir.File("out"), errPath = dir.File("err");
    // The program reads this file as stdin and meets end-of-file after it; empty input gives
    // end-of-file at once.
    std::ofstream(inPath, std::ios::binary) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<char*> args;
    // posix_spawnp takes non-const char pointers, so they point into a local copy that outlives
    // the call.
    std::vector<std::string> copy = argv;
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    ProcessResult result;
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // When the spawn fails, the default result comes back: exit code -1 and no output.
    if (rc != 0) return result;
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // With a limit, waitpid is polled every 10 ms. Without one it blocks, so the kill branch
        // below is never reached.
        const pid_t done = ::waitpid(pid, &status, seconds > 0 ? WNOHANG : 0);
        if (done == pid) break;
        if (done < 0) continue;  // interrupted
        const double waited =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The kill happens only once; the loop keeps polling until the killed child is reaped.
        if (waited > seconds && !result.timedOut) {
            ::kill(pid, SIGKILL);
            result.timedOut = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A death by signal maps to 128 plus the signal number: SIGKILL after a timeout gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    return result;
}

bool HaveTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    // Without PATH, only /usr/bin and /bin are searched.
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string d;
    while (std::getline(dirs, d, ':'))
        if (::access((d + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

}  // namespace zr::test
