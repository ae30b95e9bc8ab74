/*
 * Gives each image number a fixed path inside one folder per process, named by the process id; the
 * folder is created on first use and removed with its contents when the process exits.
 */
#include "support/ProcessImages.h"

#include <unistd.h>

#include <filesystem>

#include "platform/DiskTable.h"

namespace zr::test {
namespace {

struct ProcessFolder {
    std::filesystem::path path;
    ProcessFolder() {
        path = std::filesystem::temp_directory_path() /
               ("zurizo-images-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~ProcessFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

std::string ProcessImagePath(int n) {
    // A function-local static is built once, on the first call, and destroyed at exit.
    static ProcessFolder folder;
    return (folder.path / ("card" + std::to_string(n) + ".img")).string();
}

char RegisterProcessImage(int n) {
    return DiskTable::Instance().RegisterSource(ProcessImagePath(n));
}

}  // namespace zr::test
