#pragma once
// The user's base folders for configuration, caches, state and data. A
// variable that is unset, empty or relative is ignored (relative values are
// invalid for these variables) and the folder under the home folder takes its
// place: ~/.config, ~/.cache, ~/.local/state, ~/.local/share.
#include <string>

namespace zr {

enum class XdgKind { Config, Cache, State, Data };

class XdgDirs {
  public:
    // The base folder of that kind, from the environment.
    static std::string Base(XdgKind kind);
    // The program's own folder below it (".../zurizo").
    static std::string AppFolder(XdgKind kind);

    // The rule itself, from the variable's value and the home folder (either
    // may be null). Without any home folder the base is below /tmp.
    static std::string Resolve(XdgKind kind, const char* variable, const char* home);

    static const char* VariableName(XdgKind kind);
};

}  // namespace zr
