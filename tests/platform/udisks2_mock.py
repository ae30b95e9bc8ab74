'''A stand-in for udisks2 on a private bus: two block devices.

Parameters (JSON): "device" and "image": OpenDevice on the block object of
that node hands out a descriptor of the image file ("r" read-only, "rw"
read and write); "refused": OpenDevice on the block object of that node
fails as polkit's refusal does. Each OpenDevice call is appended to the
file "log" as "node mode".
'''
import dbus

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2/Manager'
MAIN_IFACE = 'org.freedesktop.UDisks2.Manager'
SYSTEM_BUS = True

BLOCK_IFACE = 'org.freedesktop.UDisks2.Block'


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
    mock.AddObject(granted, BLOCK_IFACE, {'Device': node_bytes(device)},
                   [('OpenDevice', 'sa{sv}', 'h', open_code)])
    mock.AddObject(denied, BLOCK_IFACE, {'Device': node_bytes(refused)},
                   [('OpenDevice', 'sa{sv}', 'h', refuse_code)])
