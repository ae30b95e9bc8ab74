#include "platform/XdgDirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace zr {
namespace {

// The variable that names a kind's folder, and the folder below the home
// folder that takes its place.
struct KindNames {
    const char* variable;
    const char* belowHome;
};

KindNames NamesOf(XdgKind kind) {
    switch (kind) {
        case XdgKind::Config:
            return {"XDG_CONFIG_HOME", "/.config"};
        case XdgKind::Cache:
            return {"XDG_CACHE_HOME", "/.cache"};
        case XdgKind::State:
            return {"XDG_STATE_HOME", "/.local/state"};
        case XdgKind::Data:
            return {"XDG_DATA_HOME", "/.local/share"};
    }
    return {"XDG_CONFIG_HOME", "/.config"};
}

bool IsAbsolute(const char* path) {
    return path && path[0] == '/';
}

// $HOME, or the account's home folder when a service runs without one
// (empty when neither is known).
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    passwd entry{};
    passwd* account = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &account) != 0 || !account)
        return {};
    return account->pw_dir ? account->pw_dir : "";
}

}  // namespace

const char* XdgDirs::VariableName(XdgKind kind) {
    return NamesOf(kind).variable;
}

std::string XdgDirs::Resolve(XdgKind kind, const char* variable, const char* home) {
    if (IsAbsolute(variable)) return variable;
    const std::string homeFolder = IsAbsolute(home) ? home : "/tmp";
    return homeFolder + NamesOf(kind).belowHome;
}

std::string XdgDirs::Base(XdgKind kind) {
    const std::string home = HomeFolder();
    return Resolve(kind, std::getenv(VariableName(kind)), home.c_str());
}

std::string XdgDirs::AppFolder(XdgKind kind) {
    return Base(kind) + "/zurizo";
}

}  // namespace zr
