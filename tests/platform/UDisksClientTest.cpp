// Card access without root through udisks2: a stand-in udisks2 (dbusmock) on
// a private bus hands out descriptors of an image file for one node and
// refuses another, unmounts the desktop's mount of a card (or finds it busy)
// and powers the reader off; the client and the disk handle are checked
// against it. The same tests run under an unprivileged uid
// (run_unprivileged.sh), where the direct calls are really refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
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
#include "platform/MountHolders.h"
#include "platform/MountTable.h"
#include "platform/SystemError.h"
#include "platform/UDisksClient.h"
#include "support/TempDir.h"

// The process environment, copied into each spawned child after the extra variables.
extern char** environ;

namespace zr {
namespace {

// Tests point this variable either at the private bus or at a socket path with nothing behind it.
constexpr const char* kBusVariable = "ZURIZO_UDISKS_BUS_ADDRESS";

// Set by run_unprivileged.sh: the stand-in must be there (no skipping), and
// the mock template is the copy the unprivileged user can read.
bool MockRequired() {
    const char* v = std::getenv("ZR_REQUIRE_UDISKS_MOCK");
    // Only a value starting with 1 turns the requirement on.
    return v && *v == '1';
}

std::string MockTemplate() {
    const char* copy = std::getenv("ZR_UDISKS_MOCK");
    // An unset or empty ZR_UDISKS_MOCK falls back to the template in the source tree.
    return copy && *copy ? copy : std::string(ZR_SOURCE_DIR) + "/tests/platform/udisks2_mock.py";
}

// Starts a program by absolute path, with argv taken from args and an environment of extraEnv
// followed by the inherited variables. Returns the child's pid, or -1 when posix_spawn fails.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env(extraEnv);
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    // data() gives writable pointers into env, which must stay alive until posix_spawn has
    // returned.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno, so any non-zero result counts
    // as failure.
    if (posix_spawn(&pid, args[0].c_str(), actions, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

void Stop(pid_t pid) {
    // There is nothing to stop when the spawn failed or never ran.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// A block device node the test may name (it is never opened: the open is
// refused by an injected EACCES before it happens).
std::string BlockNode(const test::TempDir& dir) {
    const std::string made = dir.File("cardnode");
    // Creating a block node needs privilege. When mknod fails, an existing system block device is
    // named instead. An empty result makes the tests that need a node skip.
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
        // A 64 KiB image filled with a position-dependent pattern, so a sector read at an offset
        // can be compared with the file's bytes.
        std::string bytes(64 * 1024, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + 1);
        std::ofstream(s_image, std::ios::binary) << bytes;
        s_log = s_dir->File("calls.log");
        // The call log starts empty, and the mock appends one line per call it handles.
        std::ofstream(s_log).close();
        s_node = BlockNode(*s_dir);
        // The refused node is only a path here; one test later turns it into a block node.
        s_refusedNode = s_dir->File("refused-node");
        // Where the desktop mounted the card: a name with a space, as the
        // kernel's table escapes it.
        s_mount = s_dir->File("MY CARD");
        std::filesystem::create_directories(s_mount);
        s_busyFlag = s_dir->File("busy");
        // Without dbus-daemon the setup returns early. s_ready stays false, and SetUp then skips
        // the test or fails it.
        if (!std::filesystem::exists("/usr/bin/dbus-daemon")) return;

        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child keeps only the write end of the pipe. The parent then closes its own write
        // end, so read sees end of file if the daemon exits without printing.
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

        // JSON parameters for the mock template: the node that maps to the image, the node and
        // mount to refuse, the log file and the file whose presence marks the mount busy.
        const std::string params = "{\"device\": \"" + s_node + "\", \"image\": \"" + s_image +
                                   "\", \"refused\": \"" + s_refusedNode + "\", \"log\": \"" +
                                   s_log + "\", \"mount\": \"" + s_mount + "\", \"busy\": \"" +
                                   s_busyFlag + "\", \"refused_mount\": \"/media/user/LOCKED\"}";
        // The stand-in logs every call on its standard output: kept out of the test's.
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        // The mock's standard output goes to /dev/null, while its standard error still reaches the
        // test output.
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        s_mock = Spawn(
            {"/usr/bin/python3", "-m", "dbusmock", "--template", MockTemplate(), "-p", params},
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
        // In the unprivileged run, a service that did not start is a failure; elsewhere the test
        // is skipped.
        if (!s_ready && MockRequired()) FAIL() << "the udisks2 stand-in did not start";
        if (!s_ready)
            GTEST_SKIP() << "no private bus with the udisks2 stand-in (dbus-daemon, "
                            "python3-dbusmock)";
        // Each test starts with the mount not busy, the bus variable pointing at the private bus
        // and an empty call log.
        std::filesystem::remove(s_busyFlag);
        ::setenv(kBusVariable, s_address.c_str(), 1);
        std::ofstream(s_log, std::ios::trunc).close();
    }
    // Restores the address after tests that point the variable at a missing bus.
    void TearDown() override { ::setenv(kBusVariable, s_address.c_str(), 1); }

    static std::string Calls() { return ReadAll(s_log); }

    static inline test::TempDir* s_dir = nullptr;
    static inline std::string s_image, s_log, s_node, s_refusedNode, s_address, s_mount, s_busyFlag;
    static inline pid_t s_bus = -1, s_mock = -1;
    static inline bool s_ready = false;
};

TEST_F(UDisksMock, HandsOutTheDescriptorOfTheMatchingBlockDevice) {
    if (s_node.empty()) GTEST_SKIP() << "no block device node to name";
    UDisksClient::Result r = UDisksClient::OpenDevice(s_node, DiskAccess::ReadWrite);
    ASSERT_EQ(r.outcome, UDisksClient::Outcome::Opened);
    ASSERT_GE(r.fd, 0);
    // The descriptor has the requested read-write mode and has close-on-exec set.
    EXPECT_EQ(::fcntl(r.fd, F_GETFL) & O_ACCMODE, O_RDWR);
    EXPECT_NE(::fcntl(r.fd, F_GETFD) & FD_CLOEXEC, 0);
    const char mark[] = "through udisks2";
    // A write through the descriptor lands in the image at the same offset, so the descriptor the
    // mock handed out refers to the image file.
    ASSERT_EQ(::pwrite(r.fd, mark, sizeof mark, 4096), static_cast<ssize_t>(sizeof mark));
    ::close(r.fd);
    EXPECT_EQ(ReadAll(s_image).substr(4096, sizeof mark), std::string(mark, sizeof mark));
    EXPECT_EQ(Calls(), s_node + " rw\n");

    r = UDisksClient::OpenDevice(s_node, DiskAccess::Read);
    ASSERT_EQ(r.outcome, UDisksClient::Outcome::Opened);
    EXPECT_EQ(::fcntl(r.fd, F_GETFL) & O_ACCMODE, O_RDONLY);
    ::close(r.fd);
    // Each open appends one line naming the node and r or rw, in call order.
    EXPECT_EQ(Calls(), s_node + " rw\n" + s_node + " r\n");
}

TEST_F(UDisksMock, RefusalUnknownDeviceAndMissingServiceGiveNoDescriptor) {
    UDisksClient::Result r = UDisksClient::OpenDevice(s_refusedNode, DiskAccess::ReadWrite);
    EXPECT_EQ(r.outcome, UDisksClient::Outcome::Refused);
    // A failed outcome carries an fd of -1.
    EXPECT_EQ(r.fd, -1);
    EXPECT_EQ(Calls(), s_refusedNode + " rw\n");

    r = UDisksClient::OpenDevice(s_dir->File("no-such-node"), DiskAccess::Read);
    EXPECT_EQ(r.outcome, UDisksClient::Outcome::UnknownDevice);
    EXPECT_EQ(r.fd, -1);

    ::setenv(kBusVariable, ("unix:path=" + s_dir->File("no-bus")).c_str(), 1);
    r = UDisksClient::OpenDevice(s_node, DiskAccess::Read);
    EXPECT_EQ(r.outcome, UDisksClient::Outcome::NoService);
    EXPECT_EQ(r.fd, -1);
    // The unknown-device and unreachable calls add nothing to the log, so only the refused call
    // was recorded.
    EXPECT_EQ(Calls(), s_refusedNode + " rw\n");
}

TEST_F(UDisksMock, DeniedDeviceOpensThroughUDisksAndReadsTheCard) {
    if (s_node.empty()) GTEST_SKIP() << "no block device node to name";
    // The fault makes every direct open of the node fail with EACCES. A successful OpenPath must
    // therefore come through udisks2.
    ScopedFault denied([](FaultInjection::Op op, const std::string& path, uint64_t) {
        const bool open = op == FaultInjection::Op::OpenRead || op == FaultInjection::Op::OpenWrite;
        return open && path == s_node ? EACCES : 0;
    });
    DiskHandle h;
    ASSERT_TRUE(h.OpenPath(s_node, DiskAccess::Read)) << LastSystemError();
    std::string sector(512, '\0');
    ASSERT_TRUE(h.Seek(512, 0));
    ASSERT_TRUE(h.Read(sector.data(), sector.size()));
    // The second 512-byte sector must equal bytes 512 to 1023 of the image.
    EXPECT_EQ(sector, ReadAll(s_image).substr(512, 512));
    EXPECT_EQ(Calls(), s_node + " r\n");
}

TEST_F(UDisksMock, RefusedOrUnaskedOpensStayAccessDeniedAndImagesNeverAsk) {
    const std::string image = s_image;
    const std::string node = s_node;
    // The same path the mock was told to refuse.
    const std::string refused = s_dir->File("refused-node");
    // A node udisks2 refuses: a block device node as well.
    struct stat st {};
    // If mknod fails, an existing block node at this path is accepted. Anything else skips the
    // test.
    if (::mknod(refused.c_str(), S_IFBLK | 0600, makedev(7, 251)) != 0 &&
        !(::stat(refused.c_str(), &st) == 0 && S_ISBLK(st.st_mode)))
        GTEST_SKIP() << "cannot make a block device node";
    ScopedFault denied([&](FaultInjection::Op op, const std::string& path, uint64_t) {
        const bool open = op == FaultInjection::Op::OpenRead || op == FaultInjection::Op::OpenWrite;
        // Direct opens of all three paths are denied, so only the udisks2 fallback could make any
        // of them succeed.
        return open && (path == refused || path == image || path == node) ? EACCES : 0;
    });
    DiskHandle h;
    EXPECT_FALSE(h.OpenPath(refused, DiskAccess::Read));
    // When udisks2 refuses, the caller still sees an access-denied error.
    EXPECT_TRUE(IsAccessDenied(LastSystemError()));
    EXPECT_EQ(Calls(), refused + " r\n");

    // An image file is never a case for udisks2.
    EXPECT_FALSE(h.OpenPath(image, DiskAccess::Read));
    EXPECT_TRUE(IsAccessDenied(LastSystemError()));
    // Nor is an open that must not ask (the presence probe).
    h.SetAskUDisks(false);
    EXPECT_FALSE(h.OpenPath(node, DiskAccess::Read));
    EXPECT_TRUE(IsAccessDenied(LastSystemError()));
    // The image open and the no-ask open never reached the mock: the log still holds only the
    // refused call.
    EXPECT_EQ(Calls(), refused + " r\n");
}

TEST_F(UDisksMock, UnmountsTheDesktopsMountAndPowersTheReaderOff) {
    EXPECT_EQ(UDisksClient::Unmount(s_mount), UDisksClient::Outcome::Done);
    EXPECT_EQ(Calls(), "unmount " + s_mount + "\n");
    EXPECT_EQ(UDisksClient::Unmount(s_dir->File("not-mounted")),
              UDisksClient::Outcome::UnknownDevice);

    // The busy flag file makes the mock answer Busy. Removing it again leaves the mount free for
    // the later calls.
    std::ofstream(s_busyFlag).close();
    EXPECT_EQ(UDisksClient::Unmount(s_mount), UDisksClient::Outcome::Busy);
    std::filesystem::remove(s_busyFlag);

    EXPECT_EQ(UDisksClient::Unmount("/media/user/LOCKED"), UDisksClient::Outcome::Refused);
    // Neither the busy unmount nor the refused unmount was logged, only the successful one.
    EXPECT_EQ(Calls(), "unmount " + s_mount + "\n");

    // PowerOff of the image-backed node is checked only when a node was found.
    if (!s_node.empty()) {
        EXPECT_EQ(UDisksClient::PowerOff(s_node), UDisksClient::Outcome::Done);
        EXPECT_EQ(Calls(), "unmount " + s_mount + "\npoweroff " + s_node + "\n");
    }
    EXPECT_EQ(UDisksClient::PowerOff(s_refusedNode), UDisksClient::Outcome::Refused);
    EXPECT_EQ(UDisksClient::PowerOff(s_dir->File("no-such-node")),
              UDisksClient::Outcome::UnknownDevice);

    ::setenv(kBusVariable, ("unix:path=" + s_dir->File("no-bus")).c_str(), 1);
    // With no bus, both calls report NoService.
    EXPECT_EQ(UDisksClient::Unmount(s_mount), UDisksClient::Outcome::NoService);
    EXPECT_EQ(UDisksClient::PowerOff(s_node), UDisksClient::Outcome::NoService);
}

// The kernel's table as the desktop left it: the card mounted at a folder
// whose name has a space ("\\040" in the table). Every mount of the table is
// taken for the card's.
class DesktopMountTable : public MountTable {
  public:
    // Installs itself through MountTable::Replace on construction and removes itself on
    // destruction. The code under test therefore reads this table only within the object's scope.
    explicit DesktopMountTable(const std::string& table) : MountTable(table) {
        MountTable::Replace(this);
    }
    ~DesktopMountTable() override { MountTable::Replace(nullptr); }
    // Ignores its arguments and returns every mount point in the table.
    std::vector<std::string> MountPointsOf(const std::string&, bool, dev_t) const override {
        std::vector<std::string> points;
        for (const Mount& m : Mounts()) points.push_back(m.point);
        return points;
    }
};

std::string Escaped(const std::string& path) {
    std::string out;
    // Example: MY CARD becomes MY\040CARD, and every other character is copied unchanged.
    for (const char c : path) out += c == ' ' ? std::string("\\040") : std::string(1, c);
    return out;
}

// A normal user may not unmount what the desktop mounted: udisks2 does it
// (polkit may ask), and a busy card names the program that holds it.
TEST_F(UDisksMock, NormalUserDismountsThroughUDisksAndLearnsWhoHoldsABusyCard) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root unmounts directly; this runs as a normal user (run_unprivileged.sh)";
    const std::string table = s_dir->File("mountinfo");
    // The mount point is written escaped, as the kernel writes it, so the table reader has to
    // decode it before it can match s_mount.
    std::ofstream(table) << "36 25 179:1 / " << Escaped(s_mount)
                         << " rw,nosuid,nodev shared:1 - vfat /dev/mmcblk0p1 rw\n";
    DesktopMountTable desktop(table);
    DiskHandle h;
    // The image file opens directly, and the desktop table ties it to the card's mount.
    ASSERT_TRUE(h.OpenPath(s_image, DiskAccess::Read));
    std::string blocker;
    // blocker is printed only if the dismount fails.
    EXPECT_TRUE(h.Dismount(&blocker)) << blocker;
    EXPECT_EQ(Calls(), "unmount " + s_mount + "\n");

    std::ofstream(s_busyFlag).close();
    const std::string inside = s_mount + "/PICT0001.AVI";
    std::ofstream(inside) << "open";
    // The busy flag plus a file held open under the mount make the unmount fail, and give
    // MountHolders a process to name.
    const int held = ::open(inside.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    EXPECT_FALSE(h.Dismount(&blocker));
    ::close(held);
    // The mock's busy answer surfaces as EBUSY.
    EXPECT_EQ(LastSystemError(), EBUSY);
    // blocker must start with the mount point followed by " (open in ", and must name this process
    // by its pid.
    EXPECT_EQ(blocker.rfind(s_mount + " (open in ", 0), 0u) << blocker;
    EXPECT_NE(blocker.find("(pid " + std::to_string(::getpid()) + ")"), std::string::npos)
        << blocker;
}

TEST(MountTableFields, KernelEscapesAreDecoded) {
    const struct {
        const char* field;
        const char* path;
    } cases[] = {
        {"/media/user/MY\\040CARD", "/media/user/MY CARD"},
        {"/media/a\\011b", "/media/a\tb"},
        {"/media/a\\012b", "/media/a\nb"},
        {"/media/back\\134slash", "/media/back\\slash"},
        {"/media/\\101\\102", "/media/AB"},
        {"/media/short\\04", "/media/short\\04"},
        {"/media/not\\089octal", "/media/not\\089octal"},
        {"/media/trailing\\", "/media/trailing\\"},
        {"/media/plain", "/media/plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(MountTable::DecodeField(c.field), c.path) << c.field;
}

TEST(MountTableFields, MountPointsWithSpacesAreReadWhole) {
    test::TempDir dir;
    const std::string table = dir.File("mountinfo");
    std::ofstream(table) << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                         << "36 25 179:1 / /media/user/MY\\040CARD rw - vfat /dev/mmcblk0p1 rw\n";
    // The escaped space must not split the field, or every later field of that line would shift.
    const auto mounts = MountTable(table).Mounts();
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[1].point, "/media/user/MY CARD");
    // The 179:1 field becomes the dev_t for that major and minor.
    EXPECT_EQ(mounts[1].device, makedev(179, 1));
}

TEST(MountHolders, PathsUnderAMountPoint) {
    const struct {
        const char* path;
        const char* mount;
        bool under;
    } cases[] = {
        {"/media/a b/DCIM/x.avi", "/media/a b", true},
        {"/media/a b", "/media/a b", true},
        {"/media/a bc", "/media/a b", false},
        {"/media/a", "/media/a b", false},
        {"/anything", "/", true},
        {"", "/media/a", false},
        {"/media/a", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MountHolders::IsUnder(c.path, c.mount), c.under) << c.path << " in " << c.mount;
}

TEST(MountHolders, NamesTheProcessWithAFileOpenUnderTheMount) {
    test::TempDir dir;
    const std::string mount = dir.File("CARD 2");
    std::filesystem::create_directories(mount);
    const std::string file = mount + "/PICT0002.AVI";
    std::ofstream(file) << "x";
    // Nothing is open under the mount yet, so no holder is found.
    EXPECT_TRUE(MountHolders().Of(mount).empty());
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto holders = MountHolders().Of(mount);
    ::close(fd);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].pid, ::getpid());
    std::ifstream comm("/proc/self/comm");
    std::string program;
    // The expected program name is this process's own comm entry.
    std::getline(comm, program);
    EXPECT_EQ(holders[0].program, program);
    EXPECT_EQ(MountHolders::Describe(holders),
              program + " (pid " + std::to_string(::getpid()) + ")");
    EXPECT_TRUE(MountHolders().Of(mount).empty()) << "closed: nobody holds it";
    // An empty holder list is described as an empty string.
    EXPECT_EQ(MountHolders::Describe({}), "");
}

// The unprivileged run is what it claims: no root, and the kernel refuses
// the direct unmount that udisks2 stands in for.
TEST(UnprivilegedRun, HasNoRootRights) {
    if (!MockRequired()) GTEST_SKIP() << "only in the unprivileged run";
    EXPECT_NE(::geteuid(), 0u);
    test::TempDir dir;
    // Without privilege, umount2 fails with EPERM even on a plain folder, which shows that the
    // direct unmount is closed to this user.
    EXPECT_NE(::umount2(dir.Path().c_str(), 0), 0);
    EXPECT_EQ(errno, EPERM);
}

}  // namespace
}  // namespace zr
