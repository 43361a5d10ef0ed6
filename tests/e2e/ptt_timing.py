#!/usr/bin/env python3
"""Lays a recording made in real time beside the PTT changes a rigctld saw.

  ptt_timing.py watch WAV OUT STOP   notes (wall clock, frames) each time WAV grows, until STOP
                                     exists. The program writes its recording as it plays
                                     (no sound device), so the moment sample n reaches the file
                                     ties the recording's time line to the wall clock.
  ptt_timing.py check ...            see --help: PTT on lead ms before each sequence's first tone
                                     and off tail ms after its last, every rigctl poll in
                                     agreement, every tone inside a keyed stretch.
"""
import argparse
import array
import datetime
import os
import re
import struct
import sys
import time


def data_chunk(path):
    """(offset of the samples, sample rate) of a 16-bit mono WAV or RF64."""
    with open(path, "rb") as f:
        head = f.read(12)
        if head[:4] not in (b"RIFF", b"RF64") or head[8:12] != b"WAVE":
            raise SystemExit(f"{path}: not a WAV file")
        rate = None
        while True:
            chunk = f.read(8)
            if len(chunk) < 8:
                raise SystemExit(f"{path}: no data chunk")
            name, size = chunk[:4], struct.unpack("<I", chunk[4:])[0]
            if name == b"data":
                return f.tell(), rate
            body = f.read(size + (size & 1))
            if name == b"fmt ":
                rate = struct.unpack("<I", body[4:8])[0]


def watch(wav, out, stop):
    seen = -1
    with open(out, "w") as log:
        while not os.path.exists(stop):
            try:
                size = os.stat(wav).st_size
            except FileNotFoundError:
                size = -1
            now = time.time()
            if size != seen:
                seen = size
                log.write(f"{now:.6f} {size}\n")
            time.sleep(0.0003)


def read_samples(path):
    offset, rate = data_chunk(path)
    with open(path, "rb") as f:
        f.seek(offset)
        samples = array.array("h")
        samples.frombytes(f.read())
    return samples, rate, offset


def tone_spans(samples, rate):
    """(start_s, end_s) of each tone: where a 1 ms RMS crosses half the tones' typical level,
    to the millisecond."""
    block = rate // 1000
    levels = []
    for i in range(0, len(samples) - block + 1, block):
        part = samples[i:i + block]
        levels.append((sum(s * s for s in part) / block) ** 0.5)
    loud = sorted(l for l in levels if l > 500)
    if not loud:
        return []
    half = loud[len(loud) // 2] / 2
    spans, start = [], None
    for i, level in enumerate(levels + [0.0]):
        if level >= half and start is None:
            start = i
        elif level < half and start is not None:
            # Where a tone pair's two tones cancel, a block can dip for a moment: one tone.
            if spans and start - spans[-1][1] < 15:
                spans[-1] = (spans[-1][0], i)
            else:
                spans.append((start, i))
            start = None
    spans = [(a * block / rate, b * block / rate) for a, b in spans if b - a >= 10]
    return spans


def rigctld_changes(path):
    """(wall clock, 0 or 1) of every PTT command rigctld took, from its -vvvvv -Z log."""
    changes = []
    stamp = re.compile(r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}[-+]\d{4}): (.*)")
    command = re.compile(r"^rigctl_set_ptt: set_ptt ptt=(\d)")
    last = None
    with open(path, errors="replace") as log:
        for line in log:
            m = stamp.match(line)
            if not m:
                continue
            t = datetime.datetime.strptime(m.group(1), "%Y-%m-%dT%H:%M:%S.%f%z").timestamp()
            # Hamlib 4.5 takes the stamp's seconds and its microseconds from two readings of the
            # clock: just after a second begins, a stamp can read a second early. The log is in
            # order, so such a stamp is put right.
            while last is not None and t < last - 0.5:
                t += 1.0
            last = t
            c = command.match(m.group(2))
            if c:
                changes.append((t, int(c.group(1))))
    return changes


def keyed_windows(changes):
    windows, on = [], None
    for t, state in changes:
        if state == 1 and on is None:
            on = t
        elif state == 0 and on is not None:
            windows.append((on, t))
            on = None
    return windows, on is not None


def check(args):
    samples, rate, offset = read_samples(args.wav)
    # The wall clock of sample 0: the earliest any sample was seen to arrive, less its time.
    origin = None
    with open(args.growth) as growth:
        for line in growth:
            t, size = line.split()
            frames = (int(size) - offset) // 2
            if frames > 0:
                candidate = float(t) - frames / rate
                origin = candidate if origin is None else min(origin, candidate)
    if origin is None:
        raise SystemExit("FAIL: the recording was never seen to grow")

    tones = [(origin + a, origin + b) for a, b in tone_spans(samples, rate)]
    changes = rigctld_changes(args.rigctld_log)
    windows, left_keyed = keyed_windows(changes)
    failures = []
    if left_keyed or not changes or changes[-1][1] != 0:
        failures.append("rigctld's last PTT command did not unkey")
    if args.first_off and (not changes or changes[0][1] != 0):
        failures.append("the program did not unkey first")
    counts = [int(n) for n in args.tones.split(",")]
    if len(windows) != len(counts):
        failures.append(f"{len(windows)} keyed stretches, expected {len(counts)}")
    for tone in tones:
        if not any(on <= tone[0] and tone[1] <= off for on, off in windows):
            failures.append(f"a tone at {tone[0] - origin:.3f} s sounded unkeyed")
    for n, ((on, off), count) in enumerate(zip(windows, counts)):
        inside = [t for t in tones if on <= t[0] <= off]
        if len(inside) != count:
            failures.append(f"stretch {n + 1}: {len(inside)} tones, expected {count}")
            continue
        lead_ms = (inside[0][0] - on) * 1000
        tail_ms = (off - inside[-1][1]) * 1000
        print(f"stretch {n + 1}: PTT on {lead_ms:.1f} ms before the first tone, off "
              f"{tail_ms:.1f} ms after the last ({count} tones)")
        if args.lead_at_least is not None:
            if lead_ms < args.lead_at_least - args.tolerance:
                failures.append(f"stretch {n + 1}: lead {lead_ms:.1f} ms, expected at least "
                                f"{args.lead_at_least}")
        elif abs(lead_ms - args.lead) > args.tolerance:
            failures.append(f"stretch {n + 1}: lead {lead_ms:.1f} ms, expected {args.lead}")
        if abs(tail_ms - args.tail) > args.tolerance:
            failures.append(f"stretch {n + 1}: tail {tail_ms:.1f} ms, expected {args.tail}")

    if args.polls:
        keyed_polls = 0
        slack = args.tolerance / 1000
        with open(args.polls) as polls:
            for line in polls:
                parts = line.split()
                if len(parts) != 3 or parts[2] not in ("0", "1"):
                    continue
                before, after, state = float(parts[0]), float(parts[1]), parts[2] == "1"
                # rigctl asked somewhere between before and after.
                overlaps = any(before < off + slack and after > on - slack for on, off in windows)
                inside = any(on + slack < before and after < off - slack for on, off in windows)
                if state:
                    keyed_polls += 1
                    if not overlaps:
                        failures.append(f"rigctl saw PTT 1 at {before - origin:.3f} s, unkeyed")
                elif inside:
                    failures.append(f"rigctl saw PTT 0 at {before - origin:.3f} s, keyed")
        print(f"{keyed_polls} rigctl polls saw PTT 1")
        if windows and keyed_polls == 0:
            failures.append("no rigctl poll saw the transmitter keyed")
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    return 1 if failures else 0


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "watch":
        watch(*sys.argv[2:5])
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("cmd", choices=["check"])
    parser.add_argument("--wav", required=True)
    parser.add_argument("--growth", required=True)
    parser.add_argument("--rigctld-log", required=True)
    parser.add_argument("--polls")
    parser.add_argument("--tones", required=True, help="tones of each keyed stretch: 10,10")
    parser.add_argument("--lead", type=float, default=200)
    # A slow link: the lead counts from the rig's answer, which comes this long after the command
    # at the least.
    parser.add_argument("--lead-at-least", type=float)
    parser.add_argument("--tail", type=float, default=100)
    # Alone, the lead and tail rigctld sees are within 3 ms of what was asked for; a loaded
    # machine and rigctl's own connections (rigctld serves one command at a time) delay a change
    # by up to some 25 ms.
    parser.add_argument("--tolerance", type=float, default=35)
    parser.add_argument("--first-off", action="store_true")
    return check(parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())
