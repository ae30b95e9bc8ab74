// Cards coming and going: the kernel's uevent datagrams read into events,
// the watcher's thread delivering them (fed through a socket pair here), and
// the disk table telling which letters went away.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "FakeSysBlock.h"
#include "platform/DiskTable.h"
#include "platform/DiskWatcher.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using Action = DiskWatcher::Event::Action;

// Joins the fields with a NUL after each one, which is the uevent layout. An empty list gives an
// empty datagram.
std::string Datagram(const std::vector<std::string>& fields) {
    std::string d;
    for (const auto& f : fields) d += f + '\0';
    return d;
}

// Parse accepts only block-subsystem add, remove and change events with a usable device name. A
// "/dev/" prefix is stripped, so "/dev/sdd" becomes "sdd". DEVTYPE=partition marks a partition. It
// rejects bind, a missing DEVNAME, a name such as "../../etc", another subsystem and an empty
// datagram.
TEST(DiskWatcher, ReadsBlockDeviceEventsAndNothingElse) {
    const struct {
        std::vector<std::string> fields;
        bool block;
        Action action;
        const char* disk;
        bool partition;
    } cases[] = {
        {{"add@/devices/pci0000:00/usb1/1-1/host6/block/sdb", "ACTION=add",
          "DEVPATH=/devices/pci0000:00/usb1/1-1/host6/block/sdb", "SUBSYSTEM=block", "DEVNAME=sdb",
          "DEVTYPE=disk", "SEQNUM=4242"},
         true,
         Action::Added,
         "sdb",
         false},
        {{"remove@/devices/.../block/mmcblk0/mmcblk0p1", "ACTION=remove", "SUBSYSTEM=block",
          "DEVNAME=mmcblk0p1", "DEVTYPE=partition"},
         true,
         Action::Removed,
         "mmcblk0p1",
         true},
        // A card taken out of a USB reader: the reader stays, its medium changes.
        {{"change@/devices/.../block/sdc", "ACTION=change", "SUBSYSTEM=block", "DEVNAME=sdc",
          "DEVTYPE=disk", "DISK_MEDIA_CHANGE=1"},
         true,
         Action::Changed,
         "sdc",
         false},
        {{"add@/x", "ACTION=add", "SUBSYSTEM=block", "DEVNAME=/dev/sdd", "DEVTYPE=disk"},
         true,
         Action::Added,
         "sdd",
         false},
        {{"add@/devices/.../input/input7", "ACTION=add", "SUBSYSTEM=input"},
         false,
         Action::Added,
         "",
         false},
        {{"bind@/x", "ACTION=bind", "SUBSYSTEM=block", "DEVNAME=sdb"},
         false,
         Action::Added,
         "",
         false},
        {{"add@/x", "ACTION=add", "SUBSYSTEM=block"}, false, Action::Added, "", false},
        {{"add@/x", "ACTION=add", "SUBSYSTEM=block", "DEVNAME=../../etc"},
         false,
         Action::Added,
         "",
         false},
        {{}, false, Action::Added, "", false},
    };
    for (const auto& c : cases) {
        const std::string d = Datagram(c.fields);
        DiskWatcher::Event e;
        ASSERT_EQ(DiskWatcher::Parse(d.data(), d.size(), e), c.block)
            << (c.fields.empty() ? "" : c.fields[0]);
        // For a rejected datagram the event's fields are not checked.
        if (!c.block) continue;
        EXPECT_EQ(e.action, c.action) << c.fields[0];
        EXPECT_EQ(e.disk, c.disk);
        EXPECT_EQ(e.partition, c.partition);
    }
    // A datagram cut inside a field, without its final NUL.
    const std::string cut = "ACTION=add";
    // The last field has no closing NUL. The datagram is still accepted on its complete SUBSYSTEM
    // and DEVNAME fields, and its action is left unchecked.
    const std::string whole = Datagram({"SUBSYSTEM=block", "DEVNAME=sde"}) + cut;
    DiskWatcher::Event e;
    EXPECT_TRUE(DiskWatcher::Parse(whole.data(), whole.size(), e));
    EXPECT_EQ(e.disk, "sde");
}

TEST(DiskWatcher, DeliversEventsOnItsThreadAndStops) {
    int pair[2];
    // SOCK_DGRAM keeps each send as one message, as uevents arrive. The watcher reads pair[0] and
    // the test writes to pair[1].
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair), 0);
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<DiskWatcher::Event> events;
    {
        DiskWatcher watcher;
        // The callback runs on the watcher's thread, so events is guarded by the mutex and the
        // condition variable wakes the waiting test.
        ASSERT_TRUE(watcher.StartOn(pair[0], [&](const DiskWatcher::Event& e) {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(e);
            arrived.notify_all();
        }));
        // The input-subsystem datagram is dropped, so only two events are expected.
        for (const auto& d :
             {Datagram({"ACTION=add", "SUBSYSTEM=input", "DEVNAME=event3"}),
              Datagram({"ACTION=add", "SUBSYSTEM=block", "DEVNAME=sdb", "DEVTYPE=disk"}),
              Datagram({"ACTION=remove", "SUBSYSTEM=block", "DEVNAME=sdb", "DEVTYPE=disk"})})
            ASSERT_EQ(::send(pair[1], d.data(), d.size(), 0), static_cast<ssize_t>(d.size()));
        std::unique_lock<std::mutex> lock(mutex);
        // The wait is bounded at 30 seconds so that a stalled watcher fails the test instead of
        // hanging it.
        ASSERT_TRUE(
            arrived.wait_for(lock, std::chrono::seconds(30), [&] { return events.size() >= 2; }));
        EXPECT_TRUE(watcher.Running());
    }  // the watcher stops and joins its thread here
    // The watcher's thread was joined when its scope ended, so events can be read here without the
    // lock.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].action, Action::Added);
    EXPECT_EQ(events[1].action, Action::Removed);
    EXPECT_EQ(events[1].disk, "sdb");
    ::close(pair[1]);
}

// Calling Stop before any Start does nothing. One watcher can be started and stopped again on a
// fresh socket pair each round.
TEST(DiskWatcher, StopWithoutStartAndRestartAreHarmless) {
    DiskWatcher watcher;
    watcher.Stop();
    EXPECT_FALSE(watcher.Running());
    for (int round = 0; round < 2; ++round) {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair), 0);
        ASSERT_TRUE(watcher.StartOn(pair[0], [](const DiskWatcher::Event&) {}));
        watcher.Stop();
        EXPECT_FALSE(watcher.Running());
        ::close(pair[1]);
    }
}

// The kernel's own socket opens for any user (the unprivileged run too).
TEST(DiskWatcher, ListensToTheKernel) {
    // Start without a socket opens the kernel's uevent socket itself. The test expects this to
    // work without root.
    DiskWatcher watcher;
    ASSERT_TRUE(watcher.Start([](const DiskWatcher::Event&) {}));
    EXPECT_TRUE(watcher.Running());
    watcher.Stop();
    EXPECT_FALSE(watcher.Running());
}

// Refresh returns the letters of entries that went from present to gone. The first call has
// nothing previous to compare against, so it is empty. mmcblk0 takes D and sdb takes E, which is
// why Entries()[1] is the reader.
TEST(DiskTable, RefreshTellsWhichCardsWentAway) {
    test::TempDir dir;
    test::FakeSys sys(dir.Path());
    sys.AddDisk("sdb", true, 15523840, {"sdb1"});
    sys.AddDisk("mmcblk0", false, 62333952);
    sys.SetMmcType("mmcblk0", "SD");
    DiskTable table(dir.Path().string(), "/dev");
    EXPECT_TRUE(table.Refresh().empty());
    const auto sdb = table.Entries()[1];
    ASSERT_EQ(sdb.diskPath, "/dev/sdb");

    sys.Remove("sdb");  // the USB reader pulled out
    // The reader's letter is reported exactly once. When the reader returns it is present again
    // under the same letter and disk number, and nothing is reported.
    EXPECT_EQ(table.Refresh(), std::vector<char>{sdb.letter});
    EXPECT_TRUE(table.Refresh().empty()) << "gone once, not again";
    sys.AddDisk("sdb", true, 15523840, {"sdb1"});
    EXPECT_TRUE(table.Refresh().empty());
    EXPECT_TRUE(table.FindByLetter(sdb.letter)->present);
    EXPECT_EQ(table.FindByLetter(sdb.letter)->diskNumber, sdb.diskNumber);

    // The card taken out of a reader that stays: size 0.
    sys.Remove("mmcblk0");
    // The slot stays with size 0, which no longer counts as a card, so its letter D is reported.
    sys.AddDisk("mmcblk0", false, 0);
    sys.SetMmcType("mmcblk0", "SD");
    EXPECT_EQ(table.Refresh(), std::vector<char>{'D'});
}

}  // namespace
}  // namespace zr
