"""Holds the X clipboard with a text that it hands over only after a delay, as a busy or hung program
does: slow_clipboard.py TEXT SECONDS. It says "owned" on standard output once it holds the clipboard,
answers which formats it has at once, and runs until it is killed."""
import ctypes
import ctypes.util
import sys
import time

SELECTION_REQUEST = 30
SELECTION_NOTIFY = 31
PROP_MODE_REPLACE = 0
XA_ATOM = 4


class SelectionRequest(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", ctypes.c_ulong), ("requestor", ctypes.c_ulong),
                ("selection", ctypes.c_ulong), ("target", ctypes.c_ulong), ("property", ctypes.c_ulong),
                ("time", ctypes.c_ulong)]


class SelectionNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("request", SelectionRequest), ("notify", SelectionNotify),
                ("pad", ctypes.c_long * 24)]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
# A requestor that went away while it waited is no reason to stop.
ignore_errors = ERROR_HANDLER(lambda display, error: 0)


def main():
    text = sys.argv[1].encode("utf-8")
    delay = float(sys.argv[2])
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 4 + [ctypes.c_uint,
                                                                                                 ctypes.c_ulong,
                                                                                                 ctypes.c_ulong]
    x11.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XSetErrorHandler(ignore_errors)

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
    clipboard = x11.XInternAtom(display, b"CLIPBOARD", False)
    targets = x11.XInternAtom(display, b"TARGETS", False)
    utf8 = x11.XInternAtom(display, b"UTF8_STRING", False)
    x11.XSetSelectionOwner(display, clipboard, window, 0)
    if x11.XGetSelectionOwner(display, clipboard) != window:
        sys.exit("cannot hold the clipboard")
    print("owned", flush=True)

    event = Event()
    while True:
        x11.XNextEvent(display, ctypes.byref(event))
        if event.type != SELECTION_REQUEST:
            continue
        request = event.request
        if request.target == targets:
            atoms = (ctypes.c_ulong * 2)(targets, utf8)
            x11.XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PROP_MODE_REPLACE,
                                atoms, 2)
        else:
            time.sleep(delay)
            x11.XChangeProperty(display, request.requestor, request.property, request.target, 8,
                                PROP_MODE_REPLACE, text, len(text))
        answer = Event()
        answer.notify.type = SELECTION_NOTIFY
        answer.notify.requestor = request.requestor
        answer.notify.selection = request.selection
        answer.notify.target = request.target
        answer.notify.property = request.property
        answer.notify.time = request.time
        x11.XSendEvent(display, request.requestor, False, 0, ctypes.byref(answer))
        x11.XFlush(display)


if __name__ == "__main__":
    main()
