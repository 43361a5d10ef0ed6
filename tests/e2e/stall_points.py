#!/usr/bin/env python3
"""The built taston on a pseudo-terminal with sound to the sound server of the environment,
stopped once during each of several plays of slot 1 at a chosen moment of a tone or a gap.

  stall_points.py BUILD WORK   one play of slot 1 (ten tones of 100 ms, 210 ms apart) for each
                               stop point below; the recording is WORK/device.wav

The key is written straight to the terminal, so the moment of the stop is known to about a
millisecond from the key: the program reads it at once and keys its first tone on 7 ms later.
Prints the stop points; exits 1 when the program does not come back to its prompt.
"""
import os
import signal
import sys
import time

from pty_session import PtySession, fail

# The first key-on of tone n comes this long after the key (the register writes before it).
FIRST_TONE_S = 0.007
SYMBOL_S = 0.210

# (what, tone, seconds into it, how long stopped, stop signal): into < 0 is before the key-on.
POINTS = [
    ("just before a key-on", 1, -0.003, 0.5, signal.SIGSTOP),
    ("early in a tone: sent again", 1, 0.012, 0.5, signal.SIGSTOP),
    ("in the middle of a tone: counted", 1, 0.070, 2.0, signal.SIGSTOP),
    ("late in a tone: counted", 1, 0.095, 0.5, signal.SIGSTOP),
    ("in a gap", 1, 0.160, 0.5, signal.SIGSTOP),
    ("a terminal stop early in a tone", 2, 0.012, 0.5, signal.SIGTSTP),
    ("a terminal stop late in a tone", 2, 0.080, 0.5, signal.SIGTSTP),
]


class Session(PtySession):
    def __init__(self, build, work):
        super().__init__(build, os.path.join(work, "device.wav"), os.path.join(work, "stderr.txt"),
                         "pulseaudio", read_step_s=0.02)

    def stop_during_slot_1(self, tone, into_s, stopped_s, stop_signal):
        # Let the terminal's output drain first, so that reading it does not delay the stop.
        self.read_for(0.3)
        key_at = time.monotonic()
        os.write(self.master, b"1")
        stop_at = key_at + FIRST_TONE_S + tone * SYMBOL_S + into_s
        while (left := stop_at - time.monotonic()) > 0:
            time.sleep(min(left, 0.002) if left < 0.01 else left - 0.008)
        late_ms = (time.monotonic() - stop_at) * 1000
        self.process.send_signal(stop_signal)
        time.sleep(stopped_s)
        self.process.send_signal(signal.SIGCONT)
        self.wait_for(b"Tontaste", 10)
        return late_ms


def main(build, work):
    session = Session(build, work)
    try:
        session.wait_for(b"gefunden", 10)
        os.write(session.master, b" ")
        session.wait_for(b"Tontaste", 5)
        for what, tone, into_s, stopped_s, stop_signal in POINTS:
            late_ms = session.stop_during_slot_1(tone, into_s, stopped_s, stop_signal)
            print(f"stopped {stopped_s} s ({stop_signal.name}) {into_s * 1000:.0f} ms into tone "
                  f"{tone + 1} ({what}), {late_ms:.1f} ms late")
        session.read_for(0.3)
        os.write(session.master, b"\x1b")
        status = session.process.wait(10)
        if status != 0:
            fail(f"status {status} after ESC")
    finally:
        if session.process.poll() is None:
            session.process.kill()
            session.process.wait()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
