#!/usr/bin/env python3
"""Summarises peer.compare.sh's results: per view and measure, our figure,
the peer's and their ratio (ours / peer, taken within each round), each as
min / median / max over the rounds."""
import re
import statistics
import sys


def parse(path):
    rounds, current = [], None
    for line in open(path):
        if line.startswith("# round"):
            current = {}
            rounds.append(current)
            continue
        if current is None or not line.strip() or line.startswith("#"):
            continue
        who, *pairs = line.split()
        fields = dict(p.split("=", 1) for p in pairs if "=" in p)
        key = (who, fields["view"], "idle" if "idle_cpu_pct" in fields else "settle")
        current[key] = fields
    return rounds


def spread(values):
    values = sorted(values)
    return "%s/%s/%s" % tuple(fmt(v) for v in (values[0], statistics.median(values), values[-1]))


def fmt(v):
    return "%.3g" % v if abs(v) < 100 else "%.0f" % v


def main():
    rounds = parse(sys.argv[1])
    rows = [("earth", "settle", "peak_rss_kb", "peak_rss_kb", "peak RSS (kB)"),
            ("europe", "settle", "peak_rss_kb", "peak_rss_kb", "peak RSS (kB)"),
            ("alps", "settle", "peak_rss_kb", "peak_rss_kb", "peak RSS (kB)"),
            ("earth", "settle", "settle_wall", "settle_wall", "start -> settled, own report (s)"),
            ("earth", "settle", "process_wall", "settle_wall", "start -> settled, process to exit (s)"),
            ("europe", "settle", "settle_wall", "settle_wall", "start -> settled, own report (s)"),
            ("alps", "settle", "settle_wall", "settle_wall", "start -> settled, own report (s)"),
            ("earth", "settle", "cpu", "cpu", "CPU to settle (s; ours whole process)"),
            ("europe", "settle", "cpu", "cpu", "CPU to settle (s; ours whole process)"),
            ("alps", "settle", "cpu", "cpu", "CPU to settle (s; ours whole process)"),
            ("earth", "idle", "idle_cpu_pct", "idle_cpu_pct", "idle CPU (% of a core)"),
            ("earth", "idle", "wakeups_per_s", "wakeups_per_s", "idle wake-ups a second")]
    print("| view | measure | ours | peer | ours / peer |")
    print("|---|---|---|---|---|")
    for view, kind, ours_key, peer_key, label in rows:
        ours, peer, ratio = [], [], []
        for r in rounds:
            o, p = r.get(("ours", view, kind)), r.get(("peer", view, kind))
            if not o or not p:
                continue
            try:
                # A run that failed or never settled has no settled time.
                float(o["settle_wall"]), float(p["settle_wall"])
                a, b = float(o[ours_key]), float(p[peer_key])
            except (KeyError, ValueError):
                continue
            ours.append(a)
            peer.append(b)
            if b:
                ratio.append(a / b)
        if ours:
            print("| %s | %s | %s | %s | %s |" % (view, label, spread(ours), spread(peer),
                                                  spread(ratio) if ratio else "-"))
    print("(%d rounds; each ratio within one round)" % len(rounds))


if __name__ == "__main__":
    main()
