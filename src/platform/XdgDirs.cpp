#include "platform/XdgDirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace zr {
namespace {

const char* HomeRelativeFolder(XdgKind kind) {
    switch (kind) {
        case XdgKind::Config:
            return "/.config";
        case XdgKind::Cache:
            return "/.cache";
        case XdgKind::State:
            return "/.local/state";
        case XdgKind::Data:
            return "/.local/share";
    }
    return "/.config";
}

bool IsAbsolute(const char* path) {
    return path && path[0] == '/';
}

// $HOME, or the account's home folder when a service runs without one.
const char* HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    const passwd* account = ::getpwuid(::getuid());
    return account ? account->pw_dir : nullptr;
}

}  // namespace

const char* XdgDirs::VariableName(XdgKind kind) {
    switch (kind) {
        case XdgKind::Config:
            return "XDG_CONFIG_HOME";
        case XdgKind::Cache:
            return "XDG_CACHE_HOME";
        case XdgKind::State:
            return "XDG_STATE_HOME";
        case XdgKind::Data:
            return "XDG_DATA_HOME";
    }
    return "XDG_CONFIG_HOME";
}

std::string XdgDirs::Resolve(XdgKind kind, const char* variable, const char* home) {
    if (IsAbsolute(variable)) return variable;
    const std::string homeFolder = IsAbsolute(home) ? home : "/tmp";
    return homeFolder + HomeRelativeFolder(kind);
}

std::string XdgDirs::Base(XdgKind kind) {
    return Resolve(kind, std::getenv(VariableName(kind)), HomeFolder());
}

std::string XdgDirs::AppFolder(XdgKind kind) {
    return Base(kind) + "/zurizo";
}

}  // namespace zr
