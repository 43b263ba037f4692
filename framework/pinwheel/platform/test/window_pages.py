"""What the window tests' page servers share: a PNG of pure red, the head
of a page laid out at the device's width, links in large type one a line,
and serving on 127.0.0.1 with the port printed first (start_page_server in
app.window.helpers.sh reads it and puts this folder on the module path)."""
import http.server
import struct
import zlib

HEAD = '<html><head><meta name="viewport" content="width=device-width"></head><body>'


def png(size):
    """A size x size PNG of pure red, 8-bit RGB."""
    raw = b"".join(b"\0" + b"\xff\0\0" * size for _ in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def links(*pairs):
    """(address, words) pairs as links in 28 px type, 64 px a line."""
    return "".join('<p style="font-size:28px;margin:0 0 30px"><a href="%s">%s</a></p>' % p for p in pairs)


def serve(handler):
    """Serves handler on a free loopback port, printed first, until killed."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()
