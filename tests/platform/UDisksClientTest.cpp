// Card access without root through udisks2: a stand-in udisks2 (dbusmock) on
// a private bus hands out descriptors of an image file for one node and
// refuses another; the client and the disk handle are checked against it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/DiskHandle.h"
#include "platform/FaultInjection.h"
#include "platform/SystemError.h"
#include "platform/UDisksClient.h"
#include "support/TempDir.h"

extern char** environ;

namespace zr {
namespace {

constexpr const char* kBusVariable = "ZURIZO_UDISKS_BUS_ADDRESS";

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env(extraEnv);
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0].c_str(), actions, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// A block device node the test may name (it is never opened: the open is
// refused by an injected EACCES before it happens).
std::string BlockNode(const test::TempDir& dir) {
    const std::string made = dir.File("cardnode");
    if (::mknod(made.c_str(), S_IFBLK | 0600, makedev(7, 250)) == 0) return made;
    for (const char* candidate : {"/dev/loop0", "/dev/sda", "/dev/vda", "/dev/mmcblk0"}) {
        struct stat st {};
        if (::stat(candidate, &st) == 0 && S_ISBLK(st.st_mode)) return candidate;
    }
    return {};
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class UDisksMock : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_dir = new test::TempDir;
        s_image = s_dir->File("card.img");
        std::string bytes(64 * 1024, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + 1);
        std::ofstream(s_image, std::ios::binary) << bytes;
        s_log = s_dir->File("calls.log");
        std::ofstream(s_log).close();
        s_node = BlockNode(*s_dir);
        s_refusedNode = s_dir->File("refused-node");
        if (!std::filesystem::exists("/usr/bin/dbus-daemon")) return;

        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        s_bus = Spawn({"/usr/bin/dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf",
                       "--nofork", "--print-address=" + std::to_string(pipeFds[1])},
                      {}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        std::string address;
        char c = 0;
        while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') address += c;
        ::close(pipeFds[0]);
        if (address.empty()) return;
        s_address = address;

        const std::string params = "{\"device\": \"" + s_node + "\", \"image\": \"" + s_image +
                                   "\", \"refused\": \"" + s_refusedNode + "\", \"log\": \"" +
                                   s_log + "\"}";
        // The stand-in logs every call on its standard output: kept out of the test's.
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        s_mock = Spawn(
            {"/usr/bin/python3", "-m", "dbusmock", "--template",
             std::string(ZR_SOURCE_DIR) + "/tests/platform/udisks2_mock.py", "-p", params},
            {"DBUS_SYSTEM_BUS_ADDRESS=" + address, "DBUS_SESSION_BUS_ADDRESS=" + address}, &quiet);
        posix_spawn_file_actions_destroy(&quiet);
        ::setenv(kBusVariable, address.c_str(), 1);
        // Up once it answers for its block devices.
        for (int i = 0; i < 200; ++i) {
            if (UDisksClient::OpenDevice("/dev/none", DiskAccess::Read).outcome !=
                UDisksClient::Outcome::NoService) {
                s_ready = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    static void TearDownTestSuite() {
        ::unsetenv(kBusVariable);
        Stop(s_mock);
        Stop(s_bus);
        delete s_dir;
    }
    void SetUp() override {
        if (!s_ready)
            GTEST_SKIP() << "no private bus with the udisks2 stand-in (dbus-daemon, "
                            "python3-dbusmock)";
        ::setenv(kBusVariable, s_address.c_str(), 1);
        std::ofstream(s_log, std::ios::trunc).close();
    }
    void TearDown() override { ::setenv(kBusVariable, s_address.c_str(), 1); }

    static std::string Calls() { return ReadAll(s_log); }

    static inline test::TempDir* s_dir = nullptr;
    static inline std::string s_image, s_log, s_node, s_refusedNode, s_address;
    static inline pid_t s_bus = -1, s_mock = -1;
    static inline bool s_ready = false;
};

TEST_F(UDisksMock, HandsOutTheDescriptorOfTheMatchingBlockDevice) {
    if (s_node.empty()) GTEST_SKIP() << "no block device node to name";
    UDisksClient::Result r = UDisksClient::OpenDevice(s_node, DiskAccess::ReadWrite);
    ASSERT_EQ(r.outcome, UDisksClient::Outcome::Opened);
    ASSERT_GE(r.fd, 0);
    EXPECT_EQ(::fcntl(r.fd, F_GETFL) & O_ACCMODE, O_RDWR);
    EXPECT_NE(::fcntl(r.fd, F_GETFD) & FD_CLOEXEC, 0);
    const char mark[] = "through udisks2";
    ASSERT_EQ(::pwrite(r.fd, mark, sizeof mark, 4096), static_cast<ssize_t>(sizeof mark));
    ::close(r.fd);
    EXPECT_EQ(ReadAll(s_image).substr(4096, sizeof mark), std::string(mark, sizeof mark));
    EXPECT_EQ(Calls(), s_node + " rw\n");

    r = UDisksClient::OpenDevice(s_node, DiskAccess::Read);
    ASSERT_EQ(r.outcome, UDisksClient::Outcome::Opened);
    EXPECT_EQ(::fcntl(r.fd, F_GETFL) & O_ACCMODE, O_RDONLY);
    ::close(r.fd);
    EXPECT_EQ(Calls(), s_node + " rw\n" + s_node + " r\n");
}

TEST_F(UDisksMock, RefusalUnknownDeviceAndMissingServiceGiveNoDescriptor) {
    UDisksClient::Result r = UDisksClient::OpenDevice(s_refusedNode, DiskAccess::ReadWrite);
    EXPECT_EQ(r.outcome, UDisksClient::Outcome::Refused);
    EXPECT_EQ(r.fd, -1);
    EXPECT_EQ(Calls(), s_refusedNode + " rw\n");

    r = UDisksClient::OpenDevice(s_dir->File("no-such-node"), DiskAccess::Read);
    EXPECT_EQ(r.outcome, UDisksClient::Outcome::UnknownDevice);
    EXPECT_EQ(r.fd, -1);

    ::setenv(kBusVariable, ("unix:path=" + s_dir->File("no-bus")).c_str(), 1);
    r = UDisksClient::OpenDevice(s_node, DiskAccess::Read);
    EXPECT_EQ(r.outcome, UDisksClient::Outcome::NoService);
    EXPECT_EQ(r.fd, -1);
    EXPECT_EQ(Calls(), s_refusedNode + " rw\n");
}

TEST_F(UDisksMock, DeniedDeviceOpensThroughUDisksAndReadsTheCard) {
    if (s_node.empty()) GTEST_SKIP() << "no block device node to name";
    ScopedFault denied([](FaultInjection::Op op, const std::string& path, uint64_t) {
        const bool open = op == FaultInjection::Op::OpenRead || op == FaultInjection::Op::OpenWrite;
        return open && path == s_node ? EACCES : 0;
    });
    DiskHandle h;
    ASSERT_TRUE(h.OpenPath(s_node, DiskAccess::Read)) << LastSystemError();
    std::string sector(512, '\0');
    ASSERT_TRUE(h.Seek(512, 0));
    ASSERT_TRUE(h.Read(sector.data(), sector.size()));
    EXPECT_EQ(sector, ReadAll(s_image).substr(512, 512));
    EXPECT_EQ(Calls(), s_node + " r\n");
}

TEST_F(UDisksMock, RefusedOrUnaskedOpensStayAccessDeniedAndImagesNeverAsk) {
    const std::string image = s_image;
    const std::string node = s_node;
    const std::string refused = s_dir->File("refused-node");
    // A node udisks2 refuses: a block device node as well.
    struct stat st {};
    if (::mknod(refused.c_str(), S_IFBLK | 0600, makedev(7, 251)) != 0 &&
        !(::stat(refused.c_str(), &st) == 0 && S_ISBLK(st.st_mode)))
        GTEST_SKIP() << "cannot make a block device node";
    ScopedFault denied([&](FaultInjection::Op op, const std::string& path, uint64_t) {
        const bool open = op == FaultInjection::Op::OpenRead || op == FaultInjection::Op::OpenWrite;
        return open && (path == refused || path == image || path == node) ? EACCES : 0;
    });
    DiskHandle h;
    EXPECT_FALSE(h.OpenPath(refused, DiskAccess::Read));
    EXPECT_TRUE(IsAccessDenied(LastSystemError()));
    EXPECT_EQ(Calls(), refused + " r\n");

    // An image file is never a case for udisks2.
    EXPECT_FALSE(h.OpenPath(image, DiskAccess::Read));
    EXPECT_TRUE(IsAccessDenied(LastSystemError()));
    // Nor is an open that must not ask (the presence probe).
    h.SetAskUDisks(false);
    EXPECT_FALSE(h.OpenPath(node, DiskAccess::Read));
    EXPECT_TRUE(IsAccessDenied(LastSystemError()));
    EXPECT_EQ(Calls(), refused + " r\n");
}

}  // namespace
}  // namespace zr
