'''A stand-in for udisks2 on a private bus: two block devices.

Parameters (JSON): "device" and "image": OpenDevice on the block object of
that node hands out a descriptor of the image file ("r" read-only, "rw"
read and write); "refused": OpenDevice on the block object of that node
fails as polkit's refusal does. Each OpenDevice call is appended to the
file "log" as "node mode".

The granted device's file system is mounted at "mount" (Unmount logs
"unmount POINT", or fails as busy while the file "busy" exists); its drive
powers off (logs "poweroff NODE"). The refused device's file system, mounted
at "refused_mount", and its drive refuse as polkit does.
'''
import dbus
import dbusmock

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2/Manager'
MAIN_IFACE = 'org.freedesktop.UDisks2.Manager'
SYSTEM_BUS = True

BLOCK_IFACE = 'org.freedesktop.UDisks2.Block'
FS_IFACE = 'org.freedesktop.UDisks2.Filesystem'
DRIVE_IFACE = 'org.freedesktop.UDisks2.Drive'
REFUSAL = ('raise dbus.exceptions.DBusException("Not authorized to perform operation", '
           'name="org.freedesktop.UDisks2.Error.NotAuthorizedDismissed")\n')


def node_bytes(node):
    return dbus.Array([dbus.Byte(b) for b in node.encode() + b'\0'], signature='y')


def load(mock, parameters):
    device = parameters['device']
    image = parameters['image']
    refused = parameters['refused']
    log = parameters['log']
    granted = '/org/freedesktop/UDisks2/block_devices/granted'
    denied = '/org/freedesktop/UDisks2/block_devices/denied'
    mock.AddMethod(MAIN_IFACE, 'GetBlockDevices', 'a{sv}', 'ao',
                   f'ret = [dbus.ObjectPath("{denied}"), dbus.ObjectPath("{granted}")]')
    open_code = (
        'import os\n'
        f'open({log!r}, "a").write({device!r} + " " + args[0] + "\\n")\n'
        f'fd = os.open({image!r}, os.O_RDWR if args[0] == "rw" else os.O_RDONLY)\n'
        'ret = dbus.types.UnixFd(fd)\n'
        'os.close(fd)\n')
    refuse_code = (
        f'open({log!r}, "a").write({refused!r} + " " + args[0] + "\\n")\n'
        'raise dbus.exceptions.DBusException("Not authorized to perform operation", '
        'name="org.freedesktop.UDisks2.Error.NotAuthorizedDismissed")\n')
    reader = '/org/freedesktop/UDisks2/drives/reader'
    locked_reader = '/org/freedesktop/UDisks2/drives/locked_reader'
    mock.AddObject(granted, BLOCK_IFACE,
                   {'Device': node_bytes(device), 'Drive': dbus.ObjectPath(reader)},
                   [('OpenDevice', 'sa{sv}', 'h', open_code)])
    mock.AddObject(denied, BLOCK_IFACE,
                   {'Device': node_bytes(refused), 'Drive': dbus.ObjectPath(locked_reader)},
                   [('OpenDevice', 'sa{sv}', 'h', refuse_code)])

    mount = parameters.get('mount', '/media/user/CARD')
    busy = parameters.get('busy', '/nonexistent')
    unmount_code = (
        'import os\n'
        f'if os.path.exists({busy!r}):\n'
        '    raise dbus.exceptions.DBusException("target is busy", '
        'name="org.freedesktop.UDisks2.Error.DeviceBusy")\n'
        f'open({log!r}, "a").write("unmount " + {mount!r} + "\\n")\n')
    dbusmock.get_object(granted).AddProperties(
        FS_IFACE, {'MountPoints': dbus.Array([node_bytes(mount)], signature='ay')})
    dbusmock.get_object(granted).AddMethods(FS_IFACE, [('Unmount', 'a{sv}', '', unmount_code)])
    dbusmock.get_object(denied).AddProperties(
        FS_IFACE, {'MountPoints': dbus.Array(
            [node_bytes(parameters.get('refused_mount', '/media/user/LOCKED'))], signature='ay')})
    dbusmock.get_object(denied).AddMethods(FS_IFACE, [('Unmount', 'a{sv}', '', REFUSAL)])

    power_off_code = f'open({log!r}, "a").write("poweroff " + {device!r} + "\\n")\n'
    mock.AddObject(reader, DRIVE_IFACE, {'CanPowerOff': True},
                   [('PowerOff', 'a{sv}', '', power_off_code), ('Eject', 'a{sv}', '', '')])
    mock.AddObject(locked_reader, DRIVE_IFACE, {'CanPowerOff': True},
                   [('PowerOff', 'a{sv}', '', REFUSAL), ('Eject', 'a{sv}', '', REFUSAL)])
