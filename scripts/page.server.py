#!/usr/bin/env python3
"""The run command's page server: answers the application's click-through
path (/click?layer=wikipedia&label=...) on 127.0.0.1 with a real HTML page a
Debian package ships (zlib's usage example, zlib1g-dev; see data/CREDITS),
and the files that page links to beside it. Listens on a free loopback port
and prints it as its first line; ends when its parent process ends, or on
SIGTERM.

usage: page.server.py [FOLDER]   (default /usr/share/doc/zlib1g-dev/examples)
"""
import http.server
import os
import sys
import threading
import time

FOLDER = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/doc/zlib1g-dev/examples"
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


def watch_parent(parent):
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


def main():
    if not os.path.isfile(os.path.join(FOLDER, PAGE)):
        sys.exit("page.server.py: %s is missing (package zlib1g-dev)" % os.path.join(FOLDER, PAGE))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    threading.Thread(target=watch_parent, args=(os.getppid(),), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
