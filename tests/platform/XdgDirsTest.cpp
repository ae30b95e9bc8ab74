/*
 * Checks how XDG base folders are resolved. A table of cases calls Resolve directly: it keeps an
 * absolute variable value and otherwise falls back to a fixed folder under home, or under /tmp
 * when home is unset, empty or relative. A second test changes the real environment through
 * ScopedEnv, which saves each variable and restores it when the object is destroyed. It then
 * checks that AppFolder and Trace::DefaultLogPath add "zurizo" to the same resolved folders.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/Trace.h"
#include "platform/XdgDirs.h"

namespace zr {
namespace {

// A null variable or home stands for an unset environment variable, so Resolve must accept null
// pointers.
struct XdgCase {
    XdgKind kind;
    const char* variable;
    const char* home;
    const char* expected;
};

TEST(XdgDirs, AbsoluteVariablesWinAndOthersFallBackBelowHome) {
    const XdgCase cases[] = {
        {XdgKind::Config, "/srv/conf", "/home/u", "/srv/conf"},
        {XdgKind::Cache, "/var/cache/u", "/home/u", "/var/cache/u"},
        {XdgKind::State, "/run/state", "/home/u", "/run/state"},
        {XdgKind::Data, "/opt/data", "/home/u", "/opt/data"},
        {XdgKind::Config, nullptr, "/home/u", "/home/u/.config"},
        {XdgKind::Cache, "", "/home/u", "/home/u/.cache"},
        // A relative value is invalid and ignored for every kind.
        {XdgKind::State, "relative/state", "/home/u", "/home/u/.local/state"},
        {XdgKind::Data, "./share", "/home/u", "/home/u/.local/share"},
        {XdgKind::Config, "conf", "/home/u", "/home/u/.config"},
        {XdgKind::Cache, "~/cache", "/home/u", "/home/u/.cache"},
        // Without a usable home folder the fallback stays absolute.
        {XdgKind::State, nullptr, nullptr, "/tmp/.local/state"},
        {XdgKind::Config, "rel", "", "/tmp/.config"},
        {XdgKind::Cache, nullptr, "relative-home", "/tmp/.cache"},
    };
    for (const XdgCase& c : cases) {
        // Labels any failure with the row's inputs; a null is printed as "(unset)" because a null
        // char pointer cannot be appended to a std::string.
        SCOPED_TRACE(std::string(XdgDirs::VariableName(c.kind)) + "=" +
                     (c.variable ? c.variable : "(unset)") +
                     " HOME=" + (c.home ? c.home : "(unset)"));
        EXPECT_EQ(XdgDirs::Resolve(c.kind, c.variable, c.home), c.expected);
    }
}

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        // The old value is copied into m_old before setenv runs, since setenv may invalidate the
        // pointer getenv returned. Only the name pointer is kept, so the name must outlive the
        // object.
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // A variable that was unset before is unset again, so no value leaks into later tests.
    ~ScopedEnv() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    // Without this, two copies would both restore the same variable.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(XdgDirs, AppFolderReadsTheEnvironment) {
    ScopedEnv home("HOME", "/home/tester");
    ScopedEnv state("XDG_STATE_HOME", "relative/state");
    ScopedEnv config("XDG_CONFIG_HOME", "/etc/tester");
    // The relative XDG_STATE_HOME is ignored, so the folder falls back below HOME, while the
    // absolute XDG_CONFIG_HOME is kept.
    EXPECT_EQ(XdgDirs::AppFolder(XdgKind::State), "/home/tester/.local/state/zurizo");
    EXPECT_EQ(XdgDirs::AppFolder(XdgKind::Config), "/etc/tester/zurizo");
    // The log file follows the same rule: a relative state folder is ignored.
    EXPECT_EQ(Trace::DefaultLogPath(), "/home/tester/.local/state/zurizo/debug.txt");
}

}  // namespace
}  // namespace zr
