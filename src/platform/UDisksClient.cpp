/*
 * Talks to udisks2 over D-Bus to open, unmount and power off block devices. Each public call opens
 * its own private connection, either on the system bus or on the address in
 * ZURIZO_UDISKS_BUS_ADDRESS, and drops it on return. A device node is matched to a udisks2 block
 * object by fetching every object with GetBlockDevices and reading each one's Device property. The
 * method is then called on that object or on its drive. D-Bus errors are folded into Outcome
 * values, and polkit may ask for a password on calls that open or change a device.
 */
#include "platform/UDisksClient.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Trace.h"

namespace zr {
namespace {

// Bus name, object path and interfaces of the udisks2 D-Bus API used below.
constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kManagerPath = "/org/freedesktop/UDisks2/Manager";
constexpr const char* kManagerIface = "org.freedesktop.UDisks2.Manager";
constexpr const char* kBlockIface = "org.freedesktop.UDisks2.Block";
constexpr const char* kFilesystemIface = "org.freedesktop.UDisks2.Filesystem";
constexpr const char* kDriveIface = "org.freedesktop.UDisks2.Drive";
constexpr const char* kPropertiesIface = "org.freedesktop.DBus.Properties";

struct ConnectionCloser {
    // A private connection has to be closed before its last reference goes, which unref alone does
    // not do.
    void operator()(DBusConnection* c) const {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;

struct MessageUnref {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// A DBusError that frees itself.
struct Error {
    DBusError e;
    Error() { dbus_error_init(&e); }
    ~Error() { dbus_error_free(&e); }
    // Copying is barred because each copy would free the same error again.
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    bool Set() const { return dbus_error_is_set(&e); }
    bool Is(const char* name) const { return dbus_error_has_name(&e, name); }
};

Connection Connect() {
    static std::once_flag threads;
    // libdbus thread support is switched on once per process, before the first connection.
    std::call_once(threads, [] { dbus_threads_init_default(); });
    Error err;
    DBusConnection* c = nullptr;
    const char* address = std::getenv("ZURIZO_UDISKS_BUS_ADDRESS");
    if (address && *address) {
        // A connection to a plain address is not yet on the bus, so dbus_bus_register says hello.
        // On failure the raw pointer is released here, because no Connection owns it yet.
        c = dbus_connection_open_private(address, &err.e);
        if (c && !dbus_bus_register(c, &err.e)) {
            dbus_connection_close(c);
            dbus_connection_unref(c);
            c = nullptr;
        }
    } else {
        // A private connection, so closing it on return does not touch a shared system-bus
        // connection used elsewhere in the process.
        c = dbus_bus_get_private(DBUS_BUS_SYSTEM, &err.e);
    }
    if (!c) {
        ZR_TRACE("UDisksClient - no bus: %s\n", err.Set() ? err.e.message : "?");
        return nullptr;
    }
    // A lost bus must not end the program (libdbus' default for bus connections).
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    return Connection(c);
}

Message Call(DBusConnection* c, Message call, int timeoutMs, Error& err) {
    // A message that could not be built gives a null reply with err unset; otherwise the call
    // blocks for up to timeoutMs.
    if (!call) return nullptr;
    return Message(dbus_connection_send_with_reply_and_block(c, call.get(), timeoutMs, &err.e));
}

bool AppendEmptyOptions(DBusMessage* m) {
    DBusMessageIter args;
    DBusMessageIter dict;
    dbus_message_iter_init_append(m, &args);
    // udisks2 methods end with an a{sv} options argument; this empty dictionary passes no options.
    return dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict) &&
           dbus_message_iter_close_container(&args, &dict);
}

bool IsRefusal(const Error& err) {
    // err.Set() goes first because the name is filled in only for a set error. Any name containing
    // NotAuthorized matches, as do access denial and udisks2's Cancelled, and all of them are
    // reported as Refused.
    return err.Set() &&
           (std::strstr(err.e.name, "NotAuthorized") || err.Is(DBUS_ERROR_ACCESS_DENIED) ||
            err.Is("org.freedesktop.UDisks2.Error.Cancelled"));
}

bool IsMissingService(const Error& err) {
    // No owner for the name, or no such object or method, is treated as udisks2 not being there.
    return err.Is(DBUS_ERROR_SERVICE_UNKNOWN) || err.Is(DBUS_ERROR_NAME_HAS_NO_OWNER) ||
           err.Is(DBUS_ERROR_UNKNOWN_METHOD) || err.Is("org.freedesktop.DBus.Error.UnknownObject");
}

// The object paths of every block device udisks2 knows.
std::vector<std::string> BlockObjects(DBusConnection* c, UDisksClient::Outcome& outcome) {
    Message call(
        dbus_message_new_method_call(kService, kManagerPath, kManagerIface, "GetBlockDevices"));
    // A message that cannot be built leaves outcome untouched.
    if (!call || !AppendEmptyOptions(call.get())) return {};
    Error err;
    Message reply = Call(c, std::move(call), UDisksClient::kQueryTimeoutMs, err);
    // outcome is set only here; an empty but successful answer leaves the caller's UnknownDevice
    // in place.
    if (!reply) {
        outcome = IsMissingService(err) ? UDisksClient::Outcome::NoService
                                        : UDisksClient::Outcome::Failed;
        ZR_TRACE("UDisksClient - GetBlockDevices: %s\n", err.Set() ? err.e.message : "?");
        return {};
    }
    std::vector<std::string> paths;
    DBusMessageIter args;
    DBusMessageIter array;
    if (!dbus_message_iter_init(reply.get(), &args) ||
        dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY)
        return {};
    dbus_message_iter_recurse(&args, &array);
    // Reads object paths until the array ends or holds something else.
    while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_OBJECT_PATH) {
        const char* p = nullptr;
        dbus_message_iter_get_basic(&array, &p);
        if (p) paths.emplace_back(p);
        dbus_message_iter_next(&array);
    }
    return paths;
}

// A property's reply (a variant), or null when the object has no such
// interface or property.
Message GetProperty(DBusConnection* c, const std::string& object, const char* iface,
                    const char* name) {
    Message call(dbus_message_new_method_call(kService, object.c_str(), kPropertiesIface, "Get"));
    // append_args takes the addresses of the char pointers, not the strings. Any error is dropped
    // and gives a null reply.
    if (!call || !dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING,
                                           &name, DBUS_TYPE_INVALID))
        return nullptr;
    Error err;
    return Call(c, std::move(call), UDisksClient::kQueryTimeoutMs, err);
}

// A byte string ("ay", NUL-terminated as udisks2 sends paths) at the iterator.
std::string ByteString(DBusMessageIter* at) {
    if (dbus_message_iter_get_arg_type(at) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(at) != DBUS_TYPE_BYTE)
        return {};
    DBusMessageIter bytes;
    dbus_message_iter_recurse(at, &bytes);
    const char* data = nullptr;
    int length = 0;
    dbus_message_iter_get_fixed_array(&bytes, &data, &length);
    std::string text(data ? data : "", data ? static_cast<size_t>(length) : 0);
    // Bytes "/dev/sdb" plus a trailing NUL give "/dev/sdb"; anything after the first NUL is cut.
    if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}

// Opens the variant of a property reply.
bool VariantOf(DBusMessage* reply, DBusMessageIter* variant) {
    DBusMessageIter args;
    // A null reply, as from a missing property, gives false.
    if (!reply || !dbus_message_iter_init(reply, &args) ||
        dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_VARIANT)
        return false;
    dbus_message_iter_recurse(&args, variant);
    return true;
}

// The Block object's Device property: the node as a NUL-terminated byte string.
std::string DeviceNode(DBusConnection* c, const std::string& object) {
    Message reply = GetProperty(c, object, kBlockIface, "Device");
    DBusMessageIter variant;
    return VariantOf(reply.get(), &variant) ? ByteString(&variant) : std::string();
}

// The Filesystem object's MountPoints property (empty without a file system).
std::vector<std::string> MountPointsOf(DBusConnection* c, const std::string& object) {
    Message reply = GetProperty(c, object, kFilesystemIface, "MountPoints");
    DBusMessageIter variant;
    std::vector<std::string> points;
    if (!VariantOf(reply.get(), &variant) ||
        dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY)
        return points;
    DBusMessageIter each;
    dbus_message_iter_recurse(&variant, &each);
    // MountPoints is an array of byte strings, one inner array per mount point.
    while (dbus_message_iter_get_arg_type(&each) == DBUS_TYPE_ARRAY) {
        points.push_back(ByteString(&each));
        dbus_message_iter_next(&each);
    }
    return points;
}

// The Block object's Drive property: the drive's object path, or "".
std::string DriveOf(DBusConnection* c, const std::string& object) {
    Message reply = GetProperty(c, object, kBlockIface, "Drive");
    DBusMessageIter variant;
    if (!VariantOf(reply.get(), &variant) ||
        dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_OBJECT_PATH)
        return {};
    const char* path = nullptr;
    dbus_message_iter_get_basic(&variant, &path);
    // udisks2 uses "/" for a block without a drive; that reads as "" too.
    return path && std::strcmp(path, "/") != 0 ? path : "";
}

// Calls a method that takes only an options dictionary and returns nothing,
// letting polkit ask the user.
UDisksClient::Outcome CallWithOptions(DBusConnection* c, const std::string& object,
                                      const char* iface, const char* method) {
    Error err;
    Message call(dbus_message_new_method_call(kService, object.c_str(), iface, method));
    if (!call || !AppendEmptyOptions(call.get())) return UDisksClient::Outcome::Failed;
    // polkit may ask the user, so the open timeout is used rather than the query timeout.
    dbus_message_set_allow_interactive_authorization(call.get(), TRUE);
    Message reply = Call(c, std::move(call), UDisksClient::kOpenTimeoutMs, err);
    if (reply) return UDisksClient::Outcome::Done;
    ZR_TRACE("UDisksClient - %s on %s: %s\n", method, object.c_str(),
             err.Set() ? err.e.message : "?");
    // Checked in this order: a name containing DeviceBusy is Busy, then a refusal is Refused, and
    // anything else is Failed.
    if (err.Set() && std::strstr(err.e.name, "DeviceBusy")) return UDisksClient::Outcome::Busy;
    return IsRefusal(err) ? UDisksClient::Outcome::Refused : UDisksClient::Outcome::Failed;
}

std::string Canonical(const std::string& path) {
    std::error_code ec;
    const auto c = std::filesystem::canonical(path, ec);
    // Resolves symlinks such as a /dev/disk/by-id link to the node behind it; on failure the path
    // is kept as given.
    return ec ? path : c.string();
}

// The descriptor must reach the device asked for: a block device with the
// node's device number (a plain file passes; udisks2 never hands one out).
bool SameDevice(int fd, const std::string& node) {
    struct stat got {};
    struct stat want {};
    if (::fstat(fd, &got) != 0) return false;
    // A regular file passes without a device number to compare; a block device must have the same
    // st_rdev as the node.
    if (!S_ISBLK(got.st_mode)) return S_ISREG(got.st_mode);
    return ::stat(node.c_str(), &want) == 0 && S_ISBLK(want.st_mode) && got.st_rdev == want.st_rdev;
}

UDisksClient::Result OpenBlockObject(DBusConnection* c, const std::string& object,
                                     const std::string& node, DiskAccess access) {
    UDisksClient::Result result;
    Message call(dbus_message_new_method_call(kService, object.c_str(), kBlockIface, "OpenDevice"));
    // udisks2 takes the access mode as "rw" or "r".
    const char* mode = access == DiskAccess::ReadWrite ? "rw" : "r";
    if (!call ||
        !dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &mode, DBUS_TYPE_INVALID) ||
        !AppendEmptyOptions(call.get()))
        return result;
    // polkit may ask the user for a password before udisks2 answers.
    dbus_message_set_allow_interactive_authorization(call.get(), TRUE);
    Error err;
    Message reply = Call(c, std::move(call), UDisksClient::kOpenTimeoutMs, err);
    if (!reply) {
        ZR_TRACE("UDisksClient - OpenDevice %s: %s\n", node.c_str(),
                 err.Set() ? err.e.message : "?");
        result.outcome =
            IsRefusal(err) ? UDisksClient::Outcome::Refused : UDisksClient::Outcome::Failed;
        return result;
    }
    Error readErr;
    int fd = -1;
    // The descriptor taken from the reply belongs to this code, which is why it is closed when it
    // proves to be another device.
    if (!dbus_message_get_args(reply.get(), &readErr.e, DBUS_TYPE_UNIX_FD, &fd,
                               DBUS_TYPE_INVALID) ||
        fd < 0)
        return result;
    if (!SameDevice(fd, node)) {
        ZR_TRACE("UDisksClient - the descriptor for %s is another device\n", node.c_str());
        ::close(fd);
        return result;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // With close-on-exec set just above, child processes do not inherit the device; the descriptor
    // now passes to the caller.
    result.fd = fd;
    result.outcome = UDisksClient::Outcome::Opened;
    return result;
}

// The block object of a device node, or "" with `outcome` saying why not.
std::string BlockObjectOf(DBusConnection* c, const std::string& node,
                          UDisksClient::Outcome& outcome) {
    // Preset so that a list with no match reports UnknownDevice; BlockObjects overwrites it only
    // when its call fails.
    outcome = UDisksClient::Outcome::UnknownDevice;
    const std::string wanted = Canonical(node);
    for (const std::string& object : BlockObjects(c, outcome)) {
        const std::string device = DeviceNode(c, object);
        // Matches the node as given, or both sides canonical, e.g. a by-id link to /dev/sdb
        // against udisks2's /dev/sdb. Each object costs one property call.
        if (!device.empty() && (device == node || Canonical(device) == wanted)) return object;
    }
    return {};
}

}  // namespace

UDisksClient::Result UDisksClient::OpenDevice(const std::string& node, DiskAccess access) {
    Result result;
    Connection c = Connect();
    if (!c) {
        result.outcome = Outcome::NoService;
        return result;
    }
    // The connection closes when c leaves scope after OpenBlockObject, while the returned
    // descriptor stays open.
    const std::string object = BlockObjectOf(c.get(), node, result.outcome);
    if (object.empty()) return result;
    return OpenBlockObject(c.get(), object, node, access);
}

UDisksClient::Outcome UDisksClient::Unmount(const std::string& mountPoint) {
    Connection c = Connect();
    if (!c) return Outcome::NoService;
    Outcome outcome = Outcome::UnknownDevice;
    // The first block object that lists exactly mountPoint is unmounted; if none does, the outcome
    // of the scan is returned.
    for (const std::string& object : BlockObjects(c.get(), outcome)) {
        const auto points = MountPointsOf(c.get(), object);
        if (std::find(points.begin(), points.end(), mountPoint) == points.end()) continue;
        return CallWithOptions(c.get(), object, kFilesystemIface, "Unmount");
    }
    return outcome;
}

UDisksClient::Outcome UDisksClient::PowerOff(const std::string& node) {
    Connection c = Connect();
    if (!c) return Outcome::NoService;
    Outcome outcome = Outcome::UnknownDevice;
    const std::string object = BlockObjectOf(c.get(), node, outcome);
    if (object.empty()) return outcome;
    // node may be a partition; its Drive property leads to the whole drive.
    const std::string drive = DriveOf(c.get(), object);
    if (drive.empty()) return Outcome::UnknownDevice;
    outcome = CallWithOptions(c.get(), drive, kDriveIface, "PowerOff");
    // Done and Refused end here, so no Eject is tried after a refusal, while Busy or Failed fall
    // through to it.
    if (outcome == Outcome::Done || outcome == Outcome::Refused) return outcome;
    // A reader that cannot be powered off may still eject its medium.
    return CallWithOptions(c.get(), drive, kDriveIface, "Eject");
}

const char* UDisksClient::Describe(Outcome outcome) {
    switch (outcome) {
        case Outcome::Opened:
            return "opened";
        case Outcome::Refused:
            return "refused";
        case Outcome::NoService:
            return "udisks2 not present";
        case Outcome::UnknownDevice:
            return "unknown to udisks2";
        case Outcome::Done:
            return "done";
        case Outcome::Busy:
            return "busy";
        case Outcome::Failed:
        // default also covers values outside the enumerators.
        default:
            return "failed";
    }
}

}  // namespace zr
