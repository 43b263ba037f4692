#!/usr/bin/env bash
# The program's standard output and error a terminal nobody reads (or whose
# output is stopped), or pipes read late, while a chatty page worker fills
# them: no write of the program's own lines (its `print clock` lines, the
# log's, the worker's) ever holds the loop. Headless in real time (and, for a
# terminal nobody reads, in the window), the script opens an article (the worker writes 2,000 lines to its standard
# error as it starts, far more than a terminal or a small pipe holds),
# prints its views 80 times and its clock every 5 ticks, writes a picture (the event that shows
# the loop went on with nobody reading), prints its clock again and waits.
#  - a terminal nobody reads until the picture is written: then read, every
#    clock line comes, in order; SIGTERM ends the program with status 0;
#  - a terminal whose output is stopped (Ctrl-S) once the page is shown,
#    and never resumed: the picture comes all the same, and SIGTERM ends
#    the program (its end waits a bounded time for a reader);
#  - pipes of one page each, read from the picture on: every line of the
#    program's and the worker's comes in order, the last lines of the
#    program after SIGTERM too;
#  - a terminal stopped before the program starts: the picture comes, and
#    once resumed every clock line comes, in order;
#  - a root-owned terminal of mode 0600, which the program may write to but
#    cannot open again: run as another user (as `su user -c` leaves it;
#    it keeps only the right to read any file, to reach the build wherever
#    it is), and as root without /proc/self/fd; nobody reads it until the picture is
#    written, and then every clock line and the worker's lines come;
#  - in the window, a terminal nobody reads until the picture is written,
#    the script ended there: every clock line comes without input;
#  - in the window with the globe alone, 300 lines fill the terminal, the
#    script ends, the settled loop sleeps: the terminal read again wakes
#    it, and its last lines come.
# A loop that wrote its lines as any program does freezes at the first
# line the terminal or pipe cannot take: the picture never comes.
# The chatty worker is a script standing in the program's folder for the
# real one (a hard link of the program in a folder of the test's own looks
# for its worker there): it writes its lines, then runs the real worker.
#   scripts/with-virtual-display.sh app.unread.output.test.sh <quillmoor> <world> <page.server.py>
set -euo pipefail
program=$1
world=$2
server=$3
. "$(dirname "$0")/app.window.helpers.sh"
start_page_server "$server" --parent $$

bin=$work/bin
mkdir "$bin"
ln "$program" "$bin/quillmoor" 2>/dev/null || cp "$program" "$bin/quillmoor"
# The worker's environment is a bare one: builtins and absolute paths only.
cat >"$bin/qmpageworker" <<SH
#!/bin/sh
i=0
while [ \$i -lt 2000 ]; do echo "a chatty line \$i of the worker's"; i=\$((i + 1)); done >&2
exec "$(dirname "$program")/qmpageworker" "\$@"
SH
chmod +x "$bin/qmpageworker"

exec "$python" - "$bin/quillmoor" "$world" "$work" "$port" <<'PY'
import atexit, ctypes, fcntl, os, re, select, signal, subprocess, sys, termios, threading, time

program, world, work, port = sys.argv[1:5]
F_SETPIPE_SZ = 1031
BEFORE, AFTER = 20, 5  # clock lines before and after the picture


running = []  # the programs started, each ended whatever happens


def end_running():
    for proc in running:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


atexit.register(end_running)
# A test run's timeout ends the test with SIGTERM: its programs end too.
signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))


def fail(name, why, seen=b""):
    end_running()
    sys.stderr.write("%s: %s\n--- read\n%s\n" % (name, why, seen.decode("utf-8", "replace")[-3000:]))
    sys.exit(1)


def script(picture, surface, page=True):
    if not page:
        # The globe alone, its lines filling the terminal; the script ends
        # and the settled globe's loop sleeps.
        lines = ["settle"] + ["print views"] * 300 + ["shot " + picture] + ["print clock"] * AFTER
        path = os.path.join(work, "globe.script")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        return path
    lines = ["location -61.5167 10.6667", "key locate", "settle", "hold 160 230 1.0", "wait 2", "settle"]
    # 8 KiB of lines about the views, more than a pipe of one page holds.
    lines += ["print views"] * 80
    lines += ["wait 5", "print clock"] * BEFORE
    lines += ["shot " + picture]
    lines += ["print clock"] * AFTER
    # Headless, the script's end would end the program: it waits for the
    # test's SIGTERM. In the window it ends, and the window stays.
    if "--window" not in surface:
        lines += ["wait 100000"]
    path = os.path.join(work, "unread.script")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


class Reader(threading.Thread):
    """Everything a descriptor gives, from when start() is called to its end."""

    def __init__(self, fd):
        super().__init__(daemon=True)
        self.fd, self.data = fd, b""

    def run(self):
        while True:
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:  # a terminal whose every other end is closed
                return
            if not chunk:
                return
            self.data += chunk

    def lines(self):
        return [l.rstrip("\r") for l in self.data.decode("utf-8", "replace").split("\n")]


def wait_for(name, what, test, seconds, proc, seen=lambda: b""):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if test():
            return
        if proc.poll() is not None:
            fail(name, "the program ended (status %d) before %s" % (proc.returncode, what), seen())
        time.sleep(0.1)
    fail(name, "no %s within %d s" % (what, seconds), seen())


def ends_on_sigterm(name, proc, seen=lambda: b""):
    proc.send_signal(signal.SIGTERM)
    try:
        status = proc.wait(60)
    except subprocess.TimeoutExpired:
        proc.kill()
        fail(name, "SIGTERM did not end the program within 60 s", seen())
    if status != 0:
        fail(name, "status %d after SIGTERM" % status, seen())


def clock_lines_in_order(name, lines, seen):
    ticks = [int(m.group(1)) for m in (re.match(r"clock: (\d+) ticks", l) for l in lines) if m]
    if len(ticks) != BEFORE + AFTER:
        fail(name, "%d clock lines, not %d" % (len(ticks), BEFORE + AFTER), seen)
    if ticks != sorted(ticks) or len(set(ticks[:BEFORE])) != BEFORE:
        fail(name, "clock lines out of order: %s" % ticks, seen)
    if sum(1 for l in lines if l.startswith("shot: ")) != 1:
        fail(name, "no shot line", seen)


OTHER_USER = 65534


def hide_proc_fds():
    # A mount namespace of the program's own, with an empty folder over its
    # /proc/self/fd (all of /proc hidden would leave the sanitizer without
    # its options and its leak check; the output queues' own test hides it
    # all).
    libc = ctypes.CDLL(None, use_errno=True)
    CLONE_NEWNS, MS_REC, MS_PRIVATE = 0x20000, 0x4000, 1 << 18
    fds = ("/proc/%d/fd" % os.getpid()).encode()
    if (libc.unshare(CLONE_NEWNS) != 0 or libc.mount(None, b"/", None, MS_REC | MS_PRIVATE, None) != 0 or
            libc.mount(b"none", fds, b"tmpfs", 0, None) != 0):
        raise OSError(ctypes.get_errno(), "no /proc/self/fd of its own")


def start(name, out, err, surface, page=True, other_user=False, no_proc=False):
    home = os.path.join(work, "home")
    prefix = []
    if other_user:
        # Its home, where its picture goes too, is its own.
        home = os.path.join(work, "home-%d" % OTHER_USER)
        os.makedirs(home, exist_ok=True)
        os.chown(home, OTHER_USER, OTHER_USER)
        prefix = ["setpriv", "--reuid=%d" % OTHER_USER, "--regid=%d" % OTHER_USER, "--clear-groups",
                  "--inh-caps=-all,+dac_read_search", "--ambient-caps=+dac_read_search"]
    picture = os.path.join(home if other_user else work,
                           name.replace(" ", "-").replace(",", "").replace("/", "") + ".png")
    proc = subprocess.Popen(
        prefix + [program, "app"] + surface + ["--world", world, "--home", home,
         "--script", script(picture, surface, page), "--set", "click_host=http://127.0.0.1:" + port],
        stdin=subprocess.DEVNULL, stdout=out, stderr=err, close_fds=True,
        preexec_fn=hide_proc_fds if no_proc else None)
    running.append(proc)
    return proc, picture


HEADLESS = ["--headless", "--realtime"]


def terminal(name, stopped, surface=HEADLESS, stopped_first=False, other_user=False, no_proc=False):
    master, slave = os.openpty()
    # A terminal the program cannot open again: root's, for root alone.
    os.fchown(slave, 0, 0)
    os.fchmod(slave, 0o600)
    if stopped_first:
        termios.tcflow(slave, termios.TCOOFF)
    proc, picture = start(name, slave, slave, surface, other_user=other_user, no_proc=no_proc)
    reader = Reader(master)
    if stopped_first:
        # Stopped from before the start: the start holds nothing, the
        # picture comes; resumed, every line comes.
        wait_for(name, "picture written with the terminal stopped", lambda: os.path.exists(picture), 180, proc)
        reader.start()
        termios.tcflow(slave, termios.TCOON)
        os.close(slave)
        wait_for(name, "last clock line once resumed", lambda: sum(l.startswith("clock: ") for l in reader.lines()) >=
                 BEFORE + AFTER, 60, proc, lambda: reader.data)
        ends_on_sigterm(name, proc, lambda: reader.data)
        reader.join(10)
        clock_lines_in_order(name, reader.lines(), reader.data)
        os.close(master)
        print("%s: the picture came, every clock line once resumed, SIGTERM ended it" % name)
        return
    if stopped:
        # Its output stopped once the page is shown: from then on it takes
        # nothing.
        reader.start()
        wait_for(name, "page shown", lambda: any(l.startswith("view: 4 Web: ") for l in reader.lines()), 180, proc,
                 lambda: reader.data)
        termios.tcflow(slave, termios.TCOOFF)
    os.close(slave)
    wait_for(name, "picture written with nobody reading", lambda: os.path.exists(picture), 180, proc,
             lambda: reader.data)
    if stopped:
        ends_on_sigterm(name, proc, lambda: reader.data)
        if any(l.startswith("clock: ") for l in reader.lines()):
            fail(name, "a clock line went through the stopped terminal", reader.data)
        os.close(master)
        print("%s: the picture came and SIGTERM ended the program" % name)
        return
    held = int.from_bytes(fcntl.ioctl(master, termios.FIONREAD, b"\0\0\0\0"), "little")
    # A terminal nobody reads is full once the reader's side holds its 4 KiB.
    if held < 4000:
        fail(name, "the terminal holds %d bytes: it never filled" % held)
    reader.start()
    wait_for(name, "last clock line once read", lambda: sum(l.startswith("clock: ") for l in reader.lines()) >=
             BEFORE + AFTER, 60, proc, lambda: reader.data)
    ends_on_sigterm(name, proc, lambda: reader.data)
    reader.join(10)
    clock_lines_in_order(name, reader.lines(), reader.data)
    if surface == HEADLESS and not any(l.endswith("(past 65536 bytes: the rest is left out)") for l in reader.lines()):
        fail(name, "the worker's last line did not come", reader.data)
    os.close(master)
    print("%s: %d bytes held, the picture came, every clock line once read, SIGTERM ended it" % (name, held))


def pipes(name):
    out_r, out_w = os.pipe()
    err_r, err_w = os.pipe()
    for fd in (out_w, err_w):
        fcntl.fcntl(fd, F_SETPIPE_SZ, 4096)
    proc, picture = start(name, out_w, err_w, HEADLESS)
    os.close(out_w)
    os.close(err_w)
    wait_for(name, "picture written with nobody reading", lambda: os.path.exists(picture), 180, proc)
    out, err = Reader(out_r), Reader(err_r)
    out.start()
    err.start()
    wait_for(name, "last clock line once read", lambda: sum(l.startswith("clock: ") for l in out.lines()) >=
             BEFORE + AFTER, 60, proc, lambda: out.data)
    ends_on_sigterm(name, proc, lambda: out.data)
    out.join(30)
    err.join(30)
    lines = out.lines()
    clock_lines_in_order(name, lines, out.data)
    # The program's last lines, written after SIGTERM, come too.
    if not any(l.startswith("ticks: ") for l in lines[lines.index(next(l for l in lines if l.startswith("shot: "))):]):
        fail(name, "no ticks line after the picture's", out.data)
    # The worker's lines, every one in order up to its bound.
    chatty = [int(m.group(1)) for m in (re.match(r"qmpageworker\[\d+\]: a chatty line (\d+) ", l)
                                         for l in err.lines()) if m]
    if len(chatty) < 1000 or chatty != list(range(len(chatty))):
        fail(name, "the worker's lines are not all there in order: %d lines, %s..." % (len(chatty), chatty[:20]),
             err.data)
    if not any(l.endswith("(past 65536 bytes: the rest is left out)") for l in err.lines()):
        fail(name, "the worker's bound was not said", err.data)
    os.close(out_r)
    os.close(err_r)
    print("%s: the picture came, every line of the program's and %d of the worker's in order" % (name, len(chatty)))


# What another user runs is reached through folders it may enter.
os.chmod(work, 0o755)
terminal("a terminal nobody reads", stopped=False)
terminal("a stopped terminal", stopped=True)
terminal("a terminal stopped before the start", stopped=False, stopped_first=True)
terminal("another user on a root-owned terminal nobody reads", stopped=False, other_user=True)
terminal("no /proc/self/fd, a root-owned terminal nobody reads", stopped=False, no_proc=True)
pipes("pipes read late")
terminal("a terminal nobody reads, in the window", stopped=False, surface=["--window"])


def sleeping_window(name):
    master, slave = os.openpty()
    proc, picture = start(name, slave, slave, ["--window"], page=False)
    os.close(slave)
    reader = Reader(master)
    wait_for(name, "picture written with nobody reading", lambda: os.path.exists(picture), 180, proc)
    # Time for the settled loop to fall asleep (on a loaded machine it may
    # not have: the case is then weaker, never wrong); only the terminal
    # that takes lines again can wake it.
    time.sleep(3)
    reader.start()
    wait_for(name, "last clock line once read", lambda: sum(l.startswith("clock: ") for l in reader.lines()) >=
             AFTER, 60, proc, lambda: reader.data)
    ends_on_sigterm(name, proc, lambda: reader.data)
    os.close(master)
    print("%s: the sleeping loop woke for the reader and wrote every line" % name)


sleeping_window("a terminal read once the window's loop sleeps")
PY
