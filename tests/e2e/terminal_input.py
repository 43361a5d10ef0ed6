#!/usr/bin/env python3
"""What a terminal sends beside keys, and keys typed faster than they play, on a pseudo-terminal:

  terminal_input.py BUILD WORK CFG   in one session with CFG (slot 1: a tone and a second's pause;
                                     slot 24, L: one tone), the recording WORK/input.wav:
    1. the terminal's replies to queries (XTVERSION, OSC 11 ended by BEL and by ST, DECRQSS,
       OSC 52, kitty's APC, an 8-bit DCS, one split across two writes 0.3 s apart) at the prompt,
       then 1 and the same replies while its sequence plays: slot 1 alone is played;
    2. 1 and then 39 Ls within 0.4 s: slot 1, then fifteen Ls (the keys that waited), and a beep
       on the terminal for each of the 24 dropped;
    3. 1, five Ls and ESC while slot 1 plays: the run ends after slot 1, status 0.
So the recording holds 1, 1, fifteen 2s, 1. Prints what it measured; exits 1 on a failure.
"""
import os
import sys
import time

from pty_session import PtySession, fail

REPLIES = [
    b"\x1bP>|xterm(380)\x1b\\",
    b"\x1b]11;rgb:0000/0000/0000\x07",
    b"\x1b]11;rgb:ffff/ffff/ffff\x1b\\",
    b"\x1bP1$r0;1m\x1b\\",
    b"\x1b]52;c;MTIzNDVBQkNERUZHSElKS0w=\x07",
    b"\x1b_Gi=31;OK\x1b\\",
    "\u0090>|xterm(380)\u009c".encode(),
]
SPLIT = (b"\x1b]10;rgb:12", b"34/5678/9abc\x07")


class Session(PtySession):
    """Keeps every byte the program wrote, for its beeps."""

    log = b""

    def read_for(self, seconds):
        before = len(self.seen)
        super().read_for(seconds)
        self.log += self.seen[before:]


def send_replies(session):
    for reply in REPLIES:
        os.write(session.master, reply)
    os.write(session.master, SPLIT[0])
    time.sleep(0.3)
    os.write(session.master, SPLIT[1])


def count_until(session, text, count, seconds):
    """Reads until text has come count times; what follows the last is kept."""
    for _ in range(count):
        session.wait_for(text, seconds)


def main(build, work, cfg):
    session = Session(build, os.path.join(work, "input.wav"), os.path.join(work, "input.err"),
                         "none_at_all", args=("-c", cfg))
    try:
        session.wait_for(b"gefunden", 10)
        os.write(session.master, b" ")
        session.wait_for(b"Tontaste", 5)

        send_replies(session)
        session.read_for(0.3)
        if b"ausgegeben" in session.seen:
            fail("a reply at the prompt played a sequence")
        os.write(session.master, b"1")
        session.wait_for(b"ausgegeben", 5)
        send_replies(session)
        session.wait_for(b"Tontaste", 5)
        session.read_for(0.3)
        if b"ausgegeben" in session.seen:
            fail("a reply during a sequence played one after it")
        print("ok   replies at the prompt and during a sequence played nothing")

        bells_before = session.log.count(b"\x07")
        start = time.monotonic()
        os.write(session.master, b"1")
        for i in range(1, 40):
            time.sleep(max(0.0, start + 0.01 * i - time.monotonic()))
            os.write(session.master, b"L")
        typed_s = time.monotonic() - start
        count_until(session, b"ausgegeben", 16, 5)
        session.wait_for(b"Tontaste", 5)
        before = session.seen
        session.read_for(0.5)
        if b"ausgegeben" in session.seen:
            fail("more than fifteen typed-ahead keys were played")
        session.seen = before + session.seen
        bells = session.log.count(b"\x07") - bells_before
        if bells != 24:
            fail(f"{bells} beeps for the 24 keys dropped")
        print(f"ok   40 keys typed in {typed_s:.2f} s: slot 1 and fifteen after it, 24 beeps")

        os.write(session.master, b"1")
        session.wait_for(b"ausgegeben", 5)
        os.write(session.master, b"LLLLL\x1b")
        ended = None
        deadline = time.monotonic() + 5
        while ended is None and time.monotonic() < deadline:
            session.read_for(0.05)
            ended = session.process.poll()
        if ended is None:
            fail("ESC typed behind five keys did not end the run")
        if ended != 0:
            fail(f"status {ended} after ESC")
        print("ok   ESC behind five waiting keys ended the run after the sequence")
    finally:
        if session.process.poll() is None:
            session.process.kill()
            session.process.wait()


if __name__ == "__main__":
    main(*sys.argv[1:4])
