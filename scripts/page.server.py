#!/usr/bin/env python3
"""The run command's page server: answers the application's click-through
path (/click?layer=wikipedia&label=...) on 127.0.0.1 with a real HTML page a
Debian package ships (zlib's usage example, zlib1g-dev; see data/CREDITS),
and the files that page links to beside it. Listens on a free loopback port
and prints it as its first line; ends when the process it serves ends (the
one --parent names, else the one that started it), or on SIGTERM. A server
whose process has already ended when it starts does not start.

usage: page.server.py [--parent PID] [FOLDER]
       (FOLDER: default /usr/share/doc/zlib1g-dev/examples)
"""
import http.server
import os
import select
import sys
import threading

args = sys.argv[1:]
PARENT = None
if args[:1] == ["--parent"]:
    if len(args) < 2 or not args[1].isdigit() or int(args[1]) < 1:
        sys.exit("page.server.py: --parent expects a process id, found %r" % (args[1] if len(args) > 1 else ""))
    PARENT = int(args[1])
    args = args[2:]
FOLDER = args[0] if args else "/usr/share/doc/zlib1g-dev/examples"
PAGE = "zlib_how.html"
TYPES = {".html": "text/html; charset=iso-8859-1", ".c": "text/plain", ".h": "text/plain"}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = self.path.split("?", 1)[0]
        name = PAGE if path == "/click" else path.lstrip("/")
        # Only plain file names in the folder: no path leaves it.
        file = os.path.join(FOLDER, name)
        if "/" in name or name.startswith(".") or not os.path.isfile(file):
            return self.answer(404, "text/plain", b"not found\n")
        with open(file, "rb") as f:
            body = f.read()
        self.answer(200, TYPES.get(os.path.splitext(name)[1], "application/octet-stream"), body)

    def answer(self, status, content_type, body):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def open_parent():
    """A handle on the served process that becomes readable when it ends (a
    process id may be given to another process later; the handle is not),
    or None when it has ended already."""
    parent = PARENT if PARENT is not None else os.getppid()
    # Started by a process that ended before we looked: we were handed to
    # init (or a subreaper) and nobody would end us.
    if PARENT is None and parent == 1:
        return None
    try:
        return os.pidfd_open(parent)
    except ProcessLookupError:
        return None


def watch_parent(handle):
    select.select([handle], [], [])
    os._exit(0)


def main():
    if not os.path.isfile(os.path.join(FOLDER, PAGE)):
        sys.exit("page.server.py: %s is missing (package zlib1g-dev)" % os.path.join(FOLDER, PAGE))
    handle = open_parent()
    if handle is None:
        sys.exit("page.server.py: the process it serves has already ended")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=watch_parent, args=(handle,), daemon=True).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
