#!/usr/bin/env bash
# The program run by a user whose process limit leaves it no thread (as
# `prlimit --nproc=1` does once that user has a process): its lines are
# written by the calls themselves, so every one still reaches its output.
#  - `app --help`: the usage on standard output, status 0;
#  - a bad option: its message and the usage on standard error, status 2;
#  - a headless script: its toolbar and clock lines, the log's own line
#    that a thread could not be started, status 0;
#  - a terminal nobody reads, the script printing far more than it holds
#    and then waiting: SIGTERM (whose handler cuts the write the loop is
#    held in) ends the program with status 0.
# Run as uid 65534 (keeping only the right to read any file, to reach the
# build wherever it is), its limit set once it is that user, so that the
# user's other processes never refuse the start. No leak check at the
# end: it needs a thread.
#   app.without.threads.test.sh <quillmoor> <world>
set -euo pipefail
program=$1
world=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
python=$(command -v python3) || { echo "python3 is missing" >&2; exit 1; }
for peer in setpriv prlimit; do
  command -v "$peer" >/dev/null || { echo "$peer is missing" >&2; exit 1; }
done

exec "$python" - "$program" "$world" "$work" <<'PY'
import os, re, signal, subprocess, sys, time

program, world, work = sys.argv[1:4]
OTHER_USER = 65534
home = os.path.join(work, "home")
os.makedirs(home)
os.chown(home, OTHER_USER, OTHER_USER)
AS_OTHER_USER = ["setpriv", "--reuid=%d" % OTHER_USER, "--regid=%d" % OTHER_USER, "--clear-groups",
                 "--inh-caps=-all,+dac_read_search", "--ambient-caps=+dac_read_search", "prlimit", "--nproc=1"]


def fail(why, out=b"", err=b""):
    sys.stderr.write("%s\n--- standard output\n%s\n--- standard error\n%s\n" %
                     (why, out.decode("utf-8", "replace")[-3000:], err.decode("utf-8", "replace")[-3000:]))
    sys.exit(1)


def run(name, args, status):
    done = subprocess.run(AS_OTHER_USER + [program] + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=300)
    if done.returncode != status:
        fail("%s: status %d, expected %d" % (name, done.returncode, status), done.stdout, done.stderr)
    return done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace"), done


out, err, done = run("--help", ["app", "--help"], 0)
if not out.startswith("usage: quillmoor\n") or "--headless" not in out:
    fail("--help: no usage on standard output", done.stdout, done.stderr)

out, err, done = run("a bad option", ["app", "--no-such-option"], 2)
if 'quillmoor: unknown option "--no-such-option" for app' not in err or "usage: quillmoor" not in err:
    fail("a bad option: no message and usage on standard error", done.stdout, done.stderr)


def script(name, lines):
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


app = ["app", "--headless", "--world", world, "--home", home]
out, err, done = run("a script", app + ["--script", script("lines.script", ["settle", "print toolbar"] +
                                                          ["print clock"] * 5)], 0)
if not re.search(r"^toolbar: ", out, re.M):
    fail("a script: no toolbar line", done.stdout, done.stderr)
clocks = re.findall(r"^clock: (\d+) ticks", out, re.M)
if len(clocks) != 5:
    fail("a script: %d clock lines, not 5" % len(clocks), done.stdout, done.stderr)
if "could not start thread" not in out + err:
    fail("a script: the log's line of a thread not started did not come (did it start threads?)", done.stdout,
         done.stderr)
print("usage, a bad option's message and a script's lines came without a thread")

# A terminal nobody reads: the program is held in a write of its own lines,
# as any program is; SIGTERM ends it all the same.
master, slave = os.openpty()
os.fchown(slave, 0, 0)
os.fchmod(slave, 0o600)
proc = subprocess.Popen(AS_OTHER_USER + [program] + app + ["--realtime", "--script",
                        script("full.script", ["settle"] + ["print views"] * 300 + ["wait 100000"])],
                        stdin=subprocess.DEVNULL, stdout=slave, stderr=slave)
os.close(slave)
# Held once the terminal takes no more (it holds a few KiB).
import fcntl, termios
held = 0
for _ in range(1200):
    held = int.from_bytes(fcntl.ioctl(master, termios.FIONREAD, b"\0\0\0\0"), "little")
    if held >= 4000 or proc.poll() is not None:
        break
    time.sleep(0.1)
if proc.poll() is not None:
    fail("a terminal nobody reads: the program ended (status %d) before it filled it" % proc.returncode)
if held < 4000:
    proc.kill()
    fail("a terminal nobody reads: it holds %d bytes: it never filled" % held)
time.sleep(1)
proc.send_signal(signal.SIGTERM)
try:
    status = proc.wait(60)
except subprocess.TimeoutExpired:
    proc.kill()
    proc.wait()
    fail("a terminal nobody reads: SIGTERM did not end the program within 60 s")
os.close(master)
if status != 0:
    fail("a terminal nobody reads: status %d after SIGTERM" % status)
print("a terminal nobody reads: %d bytes held, SIGTERM ended the program" % held)
PY
