#!/usr/bin/env python3
"""The built taston on a pseudo-terminal whose reader stops, as an ssh link that stalls does.

  stalled_terminal.py tones BUILD WORK   slot 1 played while the reader is stopped for 3 s and the
                                         window size keeps changing; then ESC with the reader
                                         stopped again: the program ends all the same (its exit
                                         waits for the terminal only so long), with the terminal's
                                         settings back. The recording is WORK/tones.wav.
  stalled_terminal.py sigterm BUILD WORK slot 13 begun with the reader stopped and the terminal
                                         full, then a size too small and SIGTERM: the program
                                         ends, status 143, while the reader is still stopped,
                                         though it has a line to tell on the terminal (the size
                                         the screen needs).
Prints what it measured; exits 1 on a failure.
"""
import fcntl
import os
import signal
import struct
import sys
import termios
import time

from pty_session import PtySession, fail


class Session(PtySession):
    def __init__(self, build, work, name, stderr_on_terminal=False):
        super().__init__(build, os.path.join(work, f"{name}.wav"),
                         os.path.join(work, f"{name}.err"), "none_at_all",
                         stderr_on_terminal=stderr_on_terminal)

    def to_prompt(self):
        self.wait_for(b"gefunden", 10)
        os.write(self.master, b" ")
        self.wait_for(b"Tontaste", 5)

    def storm(self, seconds):
        """The window size changes every 20 ms, nobody reading: each new size is a whole picture
        the terminal cannot take."""
        end = time.monotonic() + seconds
        big = False
        while time.monotonic() < end:
            big = not big
            self.set_size(132 if big else 80, 50 if big else 25)
            time.sleep(0.02)
        self.set_size(80, 25)
        waiting = struct.unpack("i", fcntl.ioctl(self.master, termios.FIONREAD, b"\0" * 4))[0]
        return waiting

    def ended_while_stopped(self, seconds):
        """Waits for the program to end without reading a byte; its status, or None."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            status = self.process.poll()
            if status is not None:
                return status
            time.sleep(0.005)
        return None

    def settings_back(self):
        lflag = termios.tcgetattr(self.slave)[3]
        return bool(lflag & termios.ECHO) and bool(lflag & termios.ICANON)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)
        os.close(self.slave)


def tones(build, work):
    session = Session(build, work, "tones")
    try:
        session.to_prompt()
        os.write(session.master, b"1")  # slot 1: ten tones, 2.1 s
        waiting = session.storm(3.0)
        print(f"after 3 s of new sizes unread: {waiting} bytes wait in the terminal")
        if waiting < 1024:
            fail("the terminal did not fill")
        # Reading again: the newest picture comes, the prompt after the sequence.
        session.wait_for(b"Tontaste", 5)
        # Full again, then ESC: the exit waits for the terminal only so long.
        session.storm(0.5)
        os.write(session.master, b"\x1b")
        start = time.monotonic()
        status = session.ended_while_stopped(10)
        if status is None:
            fail("ESC did not end the program while the terminal did not read")
        print(f"ESC ended it in {time.monotonic() - start:.3f} s without the terminal reading")
        if status != 0:
            fail(f"status {status} after ESC")
        if not session.settings_back():
            fail("the terminal's settings were not put back")
    finally:
        session.close()


def sigterm(build, work):
    session = Session(build, work, "sigterm", stderr_on_terminal=True)
    try:
        session.to_prompt()
        os.write(session.master, b"a")  # slot 13: fifteen tones, 3.15 s
        waiting = session.storm(1.0)
        print(f"after 1 s of new sizes unread: {waiting} bytes wait in the terminal")
        session.set_size(60, 20)
        start = time.monotonic()
        session.process.send_signal(signal.SIGTERM)
        status = session.ended_while_stopped(5)
        took = time.monotonic() - start
        if status is None:
            fail("SIGTERM did not end the program while the terminal did not read")
        print(f"SIGTERM ended it in {took * 1000:.0f} ms without the terminal reading")
        if status != 143:
            fail(f"status {status} after SIGTERM, not 143")
        if took > 1.0:
            fail(f"SIGTERM took {took:.3f} s")
        if not session.settings_back():
            fail("the terminal's settings were not put back")
    finally:
        session.close()


if __name__ == "__main__":
    {"tones": tones, "sigterm": sigterm}[sys.argv[1]](sys.argv[2], sys.argv[3])
