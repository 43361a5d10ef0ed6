#!/usr/bin/env python3
"""Stalls of the sound server or of the program on the built taston, case by case, on the sound
server that the environment names (stall_matrix.sh starts it).

  stall_matrix.py BUILD WORK SERVER CASE...
  stall_matrix.py --table RESULTS WALL_S   the lines printed by the runs, as tables

SERVER is pulse, pipewire-pulse, pipewire, alsa or alsa-pipewire; its processes' ids are in STALL_SERVER_PIDS,
and STALL_MONITOR names how its null sink's monitor is recorded (parec or pw-record), at
STALL_PULSE_SERVER if that is set (alsa: the program itself finds no server). A CASE is
  TARGET:MS:POSITION   server or program stopped (SIGSTOP) for MS ms at POSITION of the fourth
                       tone: before (3 ms before its key-on), early (10 ms into it), window
                       (30 ms: a piece some receivers take), middle, late (8 ms before its end)
                       or gap (the middle of the silence after it)
  high-latency         a null sink without a reader: the sequence and no word of a lost server
  frozen-reopen        the server frozen 5 s at the open after a quiet stretch: the next
                       sequence is played all the same
  rig-debug            Hamlib's trace on stderr with a device as without one
  held-resume          a sequence, 3 s at the prompt (the device held or closed), the sequence
                       again: both heard whole
Each run is a configuration whose slot 10 (key 0) plays 0123456789, on a pseudo-terminal, with
the recording to a WAV file (-o). Where the stop falls comes from a run without a stop made
first on the same server: the program's moments from the echo of each symbol on its terminal,
the server's from the first sample of each tone at the monitor (its fragments timed as they
come). What the monitor and the recording hold is decoded by multimon-ng and by spandsp; a case
passes when all four are the sequence sent (a symbol heard twice only where a stop of the server
cut the tone between 20 and 40 ms and stderr names it). Prints one line a case: "CASE pass|FAIL
what".
"""
import fcntl
import os
import re
import select
import signal
import subprocess
import sys
import termios
import threading
import time
import wave

from pty_session import PtySession

SEQUENCE = "0123456789"
KEY = b"0"
RATE = 48000
LOUD = 100
CARD_FOUND = b"gefunden"
PROMPT = b"Tontaste"
STATUS_TEXT = b"ausgegeben ==>"
STALLED_TONE = 3  # the fourth: stopped in the middle of the sequence, with tones on both sides


def length_ms(cfg, name):
    """TL or TP of a configuration: its digit 1-9 is 100-900 ms, 0 is 1000 ms."""
    with open(cfg, "rb") as f:
        digit = int(re.search(rb"(?m)^" + name.encode() + rb":(\d)", f.read()).group(1))
    return (digit or 10) * 100


def config(build, work):
    """The build's TASTON.cfg with slot 10 holding the sequence."""
    path = os.path.join(work, "stall.cfg")
    with open(os.path.join(build, "TASTON.cfg"), "rb") as source:
        text = source.read()
    text = re.sub(rb"(?m)^10=\S*", b"10=" + SEQUENCE.encode(), text)
    with open(path, "wb") as out:
        out.write(text)
    return path


class Monitor:
    """The null sink's monitor recorded in the background, each fragment timed as it comes."""

    running = []  # recorders not yet stopped, ended on the way out whatever happened

    def __init__(self, how, raw_path, fine):
        self.raw_path = raw_path
        self.samples = bytearray()
        self.fragments = []  # (arrival, end index in samples)
        self.process = None
        if how == "parec":
            command = ["parec", "-d", "taston_line.monitor", f"--rate={RATE}", "--channels=1",
                       "--format=s16le", f"--latency-msec={1 if fine else 10}"]
            if os.environ.get("STALL_PULSE_SERVER"):
                command.append("--server=" + os.environ["STALL_PULSE_SERVER"])
        elif how == "pw-record":
            # Short fragments only for timing: with less than 100 ms the recorder itself loses
            # a cycle now and then in a virtual machine.
            command = ["pw-record", "--target", "taston_line", "-P",
                       "{ stream.capture.sink=true }", "--rate", str(RATE), "--channels", "1",
                       "--format", "s16", "--latency", "1ms" if fine else "100ms", "-"]
        else:
            raise ValueError(f"no recorder {how}")
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        Monitor.running.append(self.process)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        fd = self.process.stdout.fileno()
        while chunk := os.read(fd, 4096):
            now = time.monotonic()
            self.samples += chunk
            self.fragments.append((now, len(self.samples) // 2))

    def stop(self):
        self.process.terminate()
        self.process.wait(5)
        self.reader.join(5)
        Monitor.running.remove(self.process)
        self.samples = self.samples[:len(self.samples) // 2 * 2]
        with open(self.raw_path, "wb") as out:
            out.write(self.samples)

    def played_at(self, index):
        """No later than when sample index was played: its fragment's arrival, less the samples
        after it in the fragment."""
        for arrived, end in self.fragments:
            if end > index:
                return arrived - (end - 1 - index) / RATE
        return None


def tones(samples, rate):
    """(onset, end) of each tone in 16-bit samples, in samples: 1 ms windows louder than LOUD,
    a silence of 5 ms or more ending a tone."""
    window = rate // 1000
    values = memoryview(samples).cast("h")
    found = []
    start = quiet = None
    for w in range(len(values) // window):
        part = values[w * window:(w + 1) * window]
        loud = max(part) > LOUD or -min(part) > LOUD
        if loud:
            if start is None:
                start = w * window + next(i for i, v in enumerate(part) if abs(v) > LOUD)
            quiet = None
        elif start is not None:
            quiet = quiet if quiet is not None else w * window
            if w * window - quiet >= 5 * window:
                found.append((start, quiet))
                start = quiet = None
    if start is not None:
        found.append((start, quiet if quiet is not None else len(values)))
    return found


def wav_samples(path):
    with wave.open(path, "rb") as w:
        return w.readframes(w.getnframes()), w.getframerate()


def multimon_heard(raw_or_wav, rate=None):
    source = ["-t", "raw", "-r", str(rate), "-e", "signed", "-b", "16", "-c", "1"] if rate else []
    sox = subprocess.run(["sox", *source, raw_or_wav, "-t", "raw", "-r", "22050", "-e", "signed",
                          "-b", "16", "-c", "1", "-"], capture_output=True, check=True)
    out = subprocess.run(["multimon-ng", "-q", "-t", "raw", "-a", "DTMF", "-"], input=sox.stdout,
                         capture_output=True, check=True).stdout.decode()
    return "".join(re.findall(r"^DTMF: (.)", out, re.M))


def spandsp_heard(build, raw_or_wav, rate=None):
    args = [os.path.join(build, "tools", "dtmf_heard"), raw_or_wav] + ([str(rate)] if rate else [])
    return subprocess.run(args, capture_output=True, check=True, text=True).stdout.split("\n")[0]


class Run(PtySession):
    """taston -c CFG -o WAV ARGS on a terminal of its own (as PtySession's, with options), taken
    past the card screen to the prompt. Every read of the terminal is kept with its moment, for
    the symbols' echoes."""

    def __init__(self, build, work, name, cfg, args=(), card_screen_s=0.0):
        self.name = name
        self.wav = os.path.join(work, name + ".wav")
        self.stderr_path = os.path.join(work, name + ".err")
        self.timed = []  # (moment, bytes)
        self.master, self.slave = os.openpty()
        self.set_size(80, 25)
        self.seen = b""
        self.read_step_s = 0.005
        self.stderr = open(self.stderr_path, "wb")
        env = dict(os.environ, TERM="xterm-256color")
        env.pop("TASTON_WAV", None)

        def own_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(["./taston", "-c", cfg, "-o", self.wav, *args], cwd=build,
                                        env=env, stdin=self.slave, stdout=self.slave,
                                        stderr=self.stderr, preexec_fn=own_terminal)
        self.wait_for(CARD_FOUND, 10)
        self.read_for(card_screen_s)
        os.write(self.master, b" ")
        self.wait_for(PROMPT, 5)
        self.read_for(0.3)

    def read_for(self, seconds):
        end = time.monotonic() + seconds
        while (left := end - time.monotonic()) > 0:
            if select.select([self.master], [], [], left)[0]:
                try:
                    chunk = os.read(self.master, 65536)
                except OSError:
                    return
                self.timed.append((time.monotonic(), chunk))
                self.seen += chunk


start_run = Run


def finish_run(run):
    """ESC at the prompt; the exit status."""
    run.read_for(0.3)
    os.write(run.master, b"\x1b")
    try:
        return run.process.wait(15)
    except subprocess.TimeoutExpired:
        run.process.kill()
        run.process.wait()
        return "hung"


def kill_run(run):
    if run.process.poll() is None:
        run.process.kill()
        run.process.wait()
    os.close(run.master)
    os.close(run.slave)
    run.stderr.close()


def echo_moments(timed, count):
    """The moments the sequence's symbols were echoed on the terminal (escape sequences left
    out), after the status text."""
    stream = b"".join(chunk for _, chunk in timed)
    moment_of = []
    for moment, chunk in timed:
        moment_of += [moment] * len(chunk)
    at = stream.rfind(STATUS_TEXT)
    if at < 0:
        return []
    i = at + len(STATUS_TEXT)
    found = []
    while i < len(stream) and len(found) < count:
        escape = re.match(rb"\x1b(\[[0-9;?]*[ -/]*[@-~]|[()][0-9A-Za-z]|[=>78])", stream[i:])
        if escape:
            i += escape.end()
            continue
        if stream[i:i + 1] == SEQUENCE[len(found)].encode():
            found.append(moment_of[i])
        i += 1
    return found


def press_and_wait(run, stop_at=None, pids=(), stopped_s=0.0):
    """The key pressed; at stop_at after it (if given) pids stopped for stopped_s; then the prompt
    again. The key's moment and how late the stop came (ms)."""
    key_at = time.monotonic()
    os.write(run.master, KEY)
    late_ms = None
    if stop_at is not None:
        when = key_at + stop_at
        while (left := when - time.monotonic()) > 0:
            if left > 0.01:
                run.read_for(left - 0.008)
            elif left > 0.002:
                time.sleep(0.001)
        late_ms = (time.monotonic() - when) * 1000
        for pid in pids:
            os.kill(pid, signal.SIGSTOP)
        try:
            time.sleep(stopped_s)
        finally:
            for pid in pids:
                os.kill(pid, signal.SIGCONT)
    run.wait_for(STATUS_TEXT, 10)
    run.wait_for(PROMPT, 30)
    return key_at, late_ms


class Server:
    def __init__(self, kind):
        self.kind = kind
        self.pids = [int(p) for p in os.environ.get("STALL_SERVER_PIDS", "").split()]
        self.monitor_how = os.environ["STALL_MONITOR"]


def decode_all(build, work, name):
    """(multimon-ng, spandsp) of the monitor and of the recording."""
    raw = os.path.join(work, name + ".raw")
    wav = os.path.join(work, name + ".wav")
    heard = {}
    for source, args in (("monitor", (raw, RATE)), ("recording", (wav,))):
        heard[source] = (multimon_heard(*args), spandsp_heard(build, *args))
    return heard


def timing(build, work, server, cfg):
    """A run without a stop: the sequence's moments after the key, at the program (the echoes)
    and at the server (the monitor). Its sound is not judged: a recorder of short fragments
    makes PipeWire run its graph in short cycles, which the program's stream does not always
    keep up with (SERVER:no-stall is judged instead, with the usual recorder)."""
    fine = Monitor(server.monitor_how, os.path.join(work, "timing.raw"), fine=True)
    time.sleep(0.3)
    run = start_run(build, work, "timing", cfg)
    try:
        key_at, _ = press_and_wait(run)
        status = finish_run(run)
    finally:
        kill_run(run)
    time.sleep(0.3)
    fine.stop()
    echoes = [t - key_at for t in echo_moments(run.timed, len(SEQUENCE))]
    sound = tones(fine.samples, RATE)
    recorded, recorded_rate = wav_samples(run.wav)
    in_recording = tones(recorded, recorded_rate)
    problems = []
    if status != 0:
        problems.append(f"status {status}")
    if len(echoes) != len(SEQUENCE):
        problems.append(f"{len(echoes)} echoes seen")
    if len(in_recording) != len(SEQUENCE):
        problems.append(f"{len(in_recording)} tones in the recording")
    if problems:
        return None, problems
    # The tone's length and the silence after it are the configuration's (TL, TP); the rest of
    # the period is the register writes' 1 ms waits, 7 of 10 before the key-on (A0h, A1h, B0h,
    # B1h), 3 after the tone (B0h, B1h). The recording's tones include their release.
    tone_s, silence_s = (length_ms(cfg, name) / 1000 for name in ("TL", "TP"))
    period = (in_recording[-1][0] - in_recording[0][0]) / (len(in_recording) - 1) / recorded_rate
    writes_s = period - tone_s - silence_s
    echo_period = (echoes[-1] - echoes[0]) / (len(echoes) - 1)
    moments = {"period": period, "tone": tone_s, "echo period": echo_period,
               "program": [e + writes_s * 0.7 for e in echoes]}
    if fine.fragments:
        onsets = [fine.played_at(s) for s, _ in sound]
        on_monitor = [t - key_at for t in onsets if t is not None and t > key_at]
        if len(on_monitor) == len(SEQUENCE):
            moments["server"] = on_monitor
    return moments, problems


def stop_offset(moments, target, position):
    """Seconds after the key at which the stop comes."""
    onset = moments[target][STALLED_TONE]
    tone = moments["tone"]
    gap = moments["period"] - tone
    return onset + {"before": -0.003, "early": 0.010, "window": 0.030, "middle": tone / 2,
                    "late": tone - 0.008, "gap": tone + gap / 2}[position]


def verdict(heard, stderr_text, into_tone_ms):
    """'' when every receiver heard the sequence (or, for a server's stop that cut the tone
    between 20 and 40 ms, a double that stderr names); else what differs. into_tone_ms is None
    where no double is allowed (a stop of the program must not cut a tone at all)."""
    wrong = []
    for source, (multimon, spandsp) in heard.items():
        for receiver, got in (("multimon-ng", multimon), ("spandsp", spandsp)):
            if got == SEQUENCE:
                continue
            doubled = [i for i in range(len(got)) if got[:i] + got[i + 1:] == SEQUENCE]
            if doubled and into_tone_ms is not None and 20 <= into_tone_ms <= 40 and re.search(
                    rf"(^|\W){re.escape(got[doubled[0]])}(\W|$)", stderr_text):
                continue
            wrong.append(f"{source} {receiver} '{got}'")
    return "; ".join(wrong)


def stall_case(build, work, server, cfg, moments, case):
    """TARGET:MS:POSITION, or no-stall: the same run without a stop."""
    target, ms, position = case.split(":") if case != "no-stall" else ("program", "0", "before")
    if target == "server" and not server.pids:
        return "n/a", "no server process"
    if target not in moments:
        return "FAIL", f"no {target} timing"
    offset = stop_offset(moments, target, position)
    stop = {}

    def session(run):
        pids = server.pids if target == "server" else [run.process.pid]
        _, stop["late_ms"] = press_and_wait(run, offset if case != "no-stall" else None, pids,
                                            int(ms) / 1000)

    heard, stderr_text, status = monitored_session(build, work, server, cfg,
                                                   case.replace(":", "_"), session)
    late_ms = stop.get("late_ms")
    into_ms = (offset - moments[target][STALLED_TONE]) * 1000
    wrong = verdict(heard, stderr_text, into_ms if target == "server" else None)
    if status != 0:
        wrong = f"status {status}; " + wrong
    detail = (f"at {offset * 1000:.0f} ms ({into_ms:+.0f} ms of tone {STALLED_TONE + 1}, "
              f"{late_ms:.1f} ms late)") if late_ms is not None else "no stop"
    if wrong:
        first_line = stderr_text.split("\n")[0][:100]
        return "FAIL", f"{detail}: {wrong}" + (f"; stderr: {first_line}" if first_line else "")
    return "pass", detail


def high_latency_case(build, work, server, cfg):
    """No reader on the sink: a PulseAudio null sink then sleeps for the longest latency it
    allows. The card screen left up 2.5 s, then the sequence played twice, at once and after the
    device closed (2 s of quiet): the recording holds both and nothing is taken for a lost
    server."""
    run = start_run(build, work, "high_latency", cfg, card_screen_s=2.5)
    try:
        press_and_wait(run)
        run.read_for(3.0)
        press_and_wait(run)
        status = finish_run(run)
    finally:
        kill_run(run)
    multimon, spandsp = multimon_heard(run.wav), spandsp_heard(build, run.wav)
    with open(run.stderr_path, errors="replace") as f:
        stderr_text = f.read().strip()
    wrong = [f"recording {r} '{g}'" for r, g in (("multimon-ng", multimon), ("spandsp", spandsp))
             if g != SEQUENCE * 2]
    if status != 0:
        wrong.append(f"status {status}")
    if stderr_text:
        wrong.append(f"stderr: {stderr_text[:120]}")
    return ("FAIL", "; ".join(wrong)) if wrong else ("pass", "the recording whole, stderr empty")


def monitored_session(build, work, server, cfg, name, session):
    """A run whose keys session(run) presses, the monitor recorded around it, then ESC: what the
    monitor and the recording hold (decode_all), stderr and the exit status."""
    monitor = Monitor(server.monitor_how, os.path.join(work, name + ".raw"), fine=False)
    time.sleep(0.3)
    run = start_run(build, work, name, cfg)
    try:
        session(run)
        status = finish_run(run)
    finally:
        kill_run(run)
    time.sleep(0.3)
    monitor.stop()
    heard = decode_all(build, work, name)
    with open(run.stderr_path, errors="replace") as f:
        stderr_text = f.read().strip()
    return heard, stderr_text, status


def frozen_reopen_case(build, work, server, cfg):
    """At the prompt until the device has closed, the server frozen 5 s as the next key opens it
    again; after it, one more sequence after the device closed again: the monitor hears that one
    whole, the recording both, and a line of the end names the server, not a default."""
    if not server.pids:
        return "n/a", "no server process"
    def session(run):
        run.read_for(3.0)  # the device closed after 2 s of silence
        press_and_wait(run, 0.0, server.pids, 5.0)
        run.read_for(3.0)
        press_and_wait(run)

    heard, stderr_text, status = monitored_session(build, work, server, cfg, "frozen_reopen",
                                                   session)
    wrong = []
    for receiver, got in zip(("multimon-ng", "spandsp"), heard["monitor"]):
        if not got.endswith(SEQUENCE) or got not in (SEQUENCE, SEQUENCE * 2):
            wrong.append(f"monitor {receiver} '{got}'")
    for receiver, got in zip(("multimon-ng", "spandsp"), heard["recording"]):
        if got != SEQUENCE * 2:
            wrong.append(f"recording {receiver} '{got}'")
    if "default driver" in stderr_text:
        wrong.append(f"stderr names no server: {stderr_text[:120]}")
    if status != 0:
        wrong.append(f"status {status}")
    return ("FAIL", "; ".join(wrong)) if wrong else (
        "pass", f"monitor '{heard['monitor'][0]}'" + (f"; stderr: {stderr_text[:80]}"
                                                     if stderr_text else ""))


def rig_debug_case(build, work, server, cfg):
    """Hamlib's set_ptt trace lines on stderr through a real rigctld: as many with the device as
    with -d none."""
    import socket
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    rigctld = subprocess.Popen(["rigctld", "-m", "1", "-T", "127.0.0.1", "-t", str(port)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    counts = {}
    try:
        for _ in range(100):
            if subprocess.run(["rigctl", "-m", "2", "-r", f"127.0.0.1:{port}", "t"],
                              capture_output=True).returncode == 0:
                break
            time.sleep(0.1)
        for device in ("none", None):
            name = f"rig_debug_{device or 'device'}"
            args = ["-m", "2", "-r", f"127.0.0.1:{port}", "--rig-debug", "trace"]
            run = start_run(build, work, name, cfg, args + (["-d", device] if device else []))
            try:
                press_and_wait(run)
                finish_run(run)
            finally:
                kill_run(run)
            with open(run.stderr_path, errors="replace") as f:
                counts[device or "device"] = sum("set_ptt" in line for line in f)
    finally:
        rigctld.terminate()
        rigctld.wait(5)
    detail = f"set_ptt lines: {counts['none']} with -d none, {counts['device']} with the device"
    ok = counts["none"] > 0 and counts["device"] >= counts["none"]
    return ("pass" if ok else "FAIL"), detail


def held_resume_case(build, work, server, cfg):
    """A sequence, the prompt until the device is held (or closed) after 2 s of silence, and the
    sequence again: the monitor and the recording hear both whole, stderr says nothing."""
    def session(run):
        press_and_wait(run)
        run.read_for(3.0)
        press_and_wait(run)

    heard, stderr_text, status = monitored_session(build, work, server, cfg, "held_resume",
                                                   session)
    wrong = [f"{source} {receiver} '{got}'" for source in ("monitor", "recording")
             for receiver, got in zip(("multimon-ng", "spandsp"), heard[source])
             if got != SEQUENCE * 2]
    if stderr_text:
        wrong.append(f"stderr: {stderr_text[:120]}")
    if status != 0:
        wrong.append(f"status {status}")
    return ("FAIL", "; ".join(wrong)) if wrong else ("pass", "both sequences whole")


CHECKS = {"high-latency": high_latency_case, "frozen-reopen": frozen_reopen_case,
          "rig-debug": rig_debug_case, "held-resume": held_resume_case}


class Interrupted(BaseException):
    """SIGTERM: the case's processes are ended and the server continued on the way out."""


def interrupted(*_):
    raise Interrupted()


def main(build, work, kind, cases):
    signal.signal(signal.SIGTERM, interrupted)
    server = Server(kind)
    cfg = config(build, work)
    moments = None
    try:
        if any(c.count(":") == 2 for c in cases):
            moments, problems = timing(build, work, server, cfg)
            if moments:
                description = (f"period {moments['period'] * 1000:.1f} ms (echoes "
                               f"{moments['echo period'] * 1000:.1f}), tone "
                               f"{moments['tone'] * 1000:.1f} ms, tone {STALLED_TONE + 1} at "
                               f"{moments['program'][STALLED_TONE] * 1000:.0f} ms (program)")
                if "server" in moments:
                    description += f", {moments['server'][STALLED_TONE] * 1000:.0f} ms (server)"
            print(f"{kind}:timing {'FAIL' if problems else 'pass'} "
                  f"{'; '.join(problems) or description}", flush=True)
            cases = ["no-stall"] + cases
        parent = os.getppid()
        for case in cases:
            if os.getppid() != parent:
                break  # the script was killed outright: its watchers stop the servers
            try:
                if case.count(":") == 2 or case == "no-stall":
                    result = stall_case(build, work, server, cfg, moments, case) if moments else (
                        "FAIL", "no timing from a run without a stop")
                elif case in CHECKS:
                    result = CHECKS[case](build, work, server, cfg)
                else:
                    result = ("FAIL", "no such case")
            except SystemExit:
                result = ("FAIL", "the program did not come back to its prompt")
            print(f"{kind}:{case} {result[0]} {result[1]}", flush=True)
    finally:
        for process in Monitor.running:
            process.kill()
        for pid in server.pids:
            try:
                os.kill(pid, signal.SIGCONT)
            except ProcessLookupError:
                pass


LENGTHS_MS = ("50", "150", "250", "500", "1000", "3000")
TABLE_POSITIONS = ("before", "early", "window", "middle", "late", "gap")


def cell(verdict, detail):
    """ok, or what multimon-ng heard from the monitor, and where they differ from it, what
    spandsp heard there and what multimon-ng heard in the recording (rec)."""
    if verdict != "FAIL":
        return "ok" if verdict == "pass" else verdict
    got = {f"{source} {receiver}": (re.search(rf"{source} {receiver} '([^']*)'", detail) or
                                    [None, SEQUENCE])[1]
           for source in ("monitor", "recording") for receiver in ("multimon-ng", "spandsp")}
    text = "`" + got["monitor multimon-ng"] + "`"
    if got["monitor spandsp"] != got["monitor multimon-ng"]:
        text += " spandsp `" + got["monitor spandsp"] + "`"
    if got["recording multimon-ng"] != got["monitor multimon-ng"]:
        text += " rec `" + got["recording multimon-ng"] + "`"
    return text + (" (stderr)" if "stderr:" in detail else "")


def print_tables(results_path, wall_s):
    results = [line.rstrip("\n").split(" ", 2) for line in open(results_path) if line.strip()]
    cells = {case: cell(verdict, rest[0] if rest else "") for case, verdict, *rest in results}
    servers = list(dict.fromkeys(case.split(":")[0] for case, *_ in results))
    print("\n| server | stopped | at | " + " | ".join(f"{ms} ms" for ms in LENGTHS_MS) + " |")
    print("|---|---|---|" + "---|" * len(LENGTHS_MS))
    for server in servers:
        for target in ("server", "program"):
            for position in TABLE_POSITIONS:
                row = [cells.get(f"{server}:{target}:{ms}:{position}") for ms in LENGTHS_MS]
                if any(row):
                    print(f"| {server} | {target} | {position} | " +
                          " | ".join(c or "" for c in row) + " |")
    print()
    for case, verdict, *rest in results:
        if case.count(":") != 3:
            print(f"- {case}: {verdict} ({rest[0] if rest else ''})")
    passed = sum(v == "pass" for _, v, *_ in results)
    failed = sum(v == "FAIL" for _, v, *_ in results)
    print(f"\n{passed} passed, {failed} failed; wall time {float(wall_s):.0f} s")


if __name__ == "__main__":
    if sys.argv[1] == "--table":
        print_tables(sys.argv[2], sys.argv[3])
    else:
        main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:])
