#!/usr/bin/python3
"""A stand-in org.freedesktop.Notifications service on the session bus.

Every Notify call is appended to LOG as one JSON line ({"id", "summary",
"body", "actions"}). The test asks it to press an action with the extra
method org.quivo.test.Notifications.Invoke(id, key), which emits
ActionInvoked as a notification server does when the learner clicks.
Runs until SIGTERM; prints "ready" once it owns the name.
"""
import json
import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = 'org.freedesktop.Notifications'
PATH = '/org/freedesktop/Notifications'


class Notifications(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, PATH)
        self.log = log
        self.next_id = 1

    @dbus.service.method(NAME, in_signature='susssasa{sv}i', out_signature='u')
    def Notify(self, app_name, replaces_id, icon, summary, body, actions, hints, timeout):
        number = self.next_id
        self.next_id += 1
        with open(self.log, 'a', encoding='utf-8') as out:
            out.write(json.dumps({'id': number, 'app': str(app_name), 'summary': str(summary),
                                  'body': str(body), 'actions': [str(a) for a in actions],
                                  'desktopEntry': str(hints.get('desktop-entry', ''))},
                                 ensure_ascii=False) + '\n')
        return number

    @dbus.service.method(NAME, out_signature='as')
    def GetCapabilities(self):
        return ['actions', 'body']

    @dbus.service.method(NAME, out_signature='ssss')
    def GetServerInformation(self):
        return ('stand-in', 'quivo tests', '1', '1.2')

    @dbus.service.method(NAME, in_signature='u')
    def CloseNotification(self, number):
        self.NotificationClosed(number, 3)

    @dbus.service.signal(NAME, signature='us')
    def ActionInvoked(self, number, key):
        pass

    @dbus.service.signal(NAME, signature='uu')
    def NotificationClosed(self, number, reason):
        pass

    @dbus.service.method('org.quivo.test.Notifications', in_signature='us')
    def Invoke(self, number, key):
        self.ActionInvoked(number, key)
        self.NotificationClosed(number, 2)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    service = Notifications(bus, sys.argv[1])
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    print('ready', flush=True)
    loop.run()
    del name, service


if __name__ == '__main__':
    main()
