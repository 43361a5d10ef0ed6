"""The built taston on a pseudo-terminal of its own, as the end-to-end scripts that type its keys
and read its screen start it: the terminal 80 x 25, TERM=xterm-256color, the recording to a WAV
file of the script's choosing."""
import fcntl
import os
import select
import struct
import subprocess
import sys
import termios
import time


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


class PtySession:
    def __init__(self, build, wav, stderr_path, sound_driver, stderr_on_terminal=False,
                 read_step_s=0.05, args=()):
        self.master, self.slave = os.openpty()
        self.set_size(80, 25)
        self.seen = b""
        self.read_step_s = read_step_s
        self.stderr = open(stderr_path, "wb")
        env = dict(os.environ, TERM="xterm-256color", SDL_AUDIODRIVER=sound_driver, TASTON_WAV=wav)

        def own_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(["./taston", *args], cwd=build, env=env, stdin=self.slave,
                                        stdout=self.slave,
                                        stderr=self.slave if stderr_on_terminal else self.stderr,
                                        preexec_fn=own_terminal)

    def set_size(self, columns, rows):
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def read_for(self, seconds):
        end = time.monotonic() + seconds
        while (left := end - time.monotonic()) > 0:
            if select.select([self.master], [], [], left)[0]:
                try:
                    self.seen += os.read(self.master, 65536)
                except OSError:
                    return

    def wait_for(self, text, seconds):
        """Reads until text has come; what follows it is kept for the next wait."""
        end = time.monotonic() + seconds
        while text not in self.seen:
            if time.monotonic() > end:
                fail(f"did not see {text!r} within {seconds} s; the last bytes: {self.seen[-300:]!r}")
            self.read_for(self.read_step_s)
        self.seen = self.seen[self.seen.index(text) + len(text):]
