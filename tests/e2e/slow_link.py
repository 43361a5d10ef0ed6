#!/usr/bin/env python3
"""A slow link to a rig: a TCP proxy that passes every answer on DELAY seconds late.

  slow_link.py LISTEN_PORT TARGET_PORT DELAY READY_FILE

Listens on 127.0.0.1:LISTEN_PORT and connects each client to 127.0.0.1:TARGET_PORT. What the
client sends goes through at once; what comes back is held DELAY seconds from the moment it
arrived, in order. READY_FILE is made once it listens.
"""
import queue
import socket
import sys
import threading
import time


def pump_now(source, sink):
    try:
        while data := source.recv(4096):
            sink.sendall(data)
    except OSError:
        pass
    for s in (source, sink):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def pump_late(source, sink, delay):
    held = queue.Queue()

    def send_late():
        while (item := held.get()) is not None:
            arrived, data = item
            time.sleep(max(0.0, arrived + delay - time.monotonic()))
            try:
                sink.sendall(data)
            except OSError:
                break
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    threading.Thread(target=send_late, daemon=True).start()
    try:
        while data := source.recv(4096):
            held.put((time.monotonic(), data))
    except OSError:
        pass
    held.put(None)


def main():
    listen_port, target_port, delay, ready = (int(sys.argv[1]), int(sys.argv[2]),
                                              float(sys.argv[3]), sys.argv[4])
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", listen_port))
    server.listen(8)
    open(ready, "w").close()
    while True:
        client = server.accept()[0]
        rig = socket.create_connection(("127.0.0.1", target_port))
        for s in (client, rig):
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=pump_now, args=(client, rig), daemon=True).start()
        threading.Thread(target=pump_late, args=(rig, client, delay), daemon=True).start()


if __name__ == "__main__":
    main()
