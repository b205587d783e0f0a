#!/usr/bin/python3
"""A remote-control client written from the protocol's tables, driven line by line.

Wire, client to server: command bytes 200..222, ASCII argument lines (32..127) ended by
LF, CR or NUL, parts separated by ";". Server to client: one status byte (230..254), the
reply bytes 250 (version line received) and 8 (channel count), or Latin-1 text lines
ended by "\\n".

Usage: remote_client.py [--port N]. Connects to 127.0.0.1:N and prints "connected" (or,
without a port, prints "ready"). Then reads one request per line from standard input and
prints one answer line:

  connect PORT          close any connection, connect to 127.0.0.1:PORT -> connected

  cmd NAME|CODE ...     send command bytes (names from the table below)  -> ok
  line TEXT             send TEXT and LF                                 -> ok
  send HEX              send raw bytes                                   -> ok
  repeat HEX COUNT      send the bytes COUNT times                       -> ok
  random SEED COUNT [X] send COUNT pseudo-random bytes; the byte values in
                        hex X become 01 (an ignored byte)                -> ok
  status                send 200 and read the status byte                -> status CODE NAME
  read N                read exactly N bytes                             -> bytes HEX
  readline              read a text line up to "\\n"                      -> text TEXT
  eof                   wait until the server ends the connection        -> eof | reset
  close                 close normally                                   -> closed
  reset                 close with a reset (unsent data discarded)      -> closed
  quit
A read that does not complete answers "timeout" with the bytes read so far in hex.
"""
import argparse
import random
import socket
import struct
import sys

COMMANDS = {
    "QUERY_STATUS": 200,
    "START_EEG": 201,
    "STOP_EEG": 202,
    "LOAD_TEMPLATE": 203,
    "ABORT_STIMULATION": 204,
    "START_STIMULATION": 205,
    "TRNS_FILTER": 206,
    "DISABLE_TRNS_FILTER": 207,
    "ONLINE_ATDCS_CHANGE": 208,
    "ONLINE_ATACS_CHANGE": 209,
    "ONLINE_FTACS_CHANGE": 210,
    "ONLINE_PTACS_CHANGE": 211,
    "ONLINE_TACS_CHANGE": 212,
    "ONLINE_ATRNS_CHANGE": 213,
    "UNLOAD_TEMPLATE": 214,
    "READ_IMPEDANCES": 215,
    "READ_CORVANE_VERSION": 216,
    "ONLINE_ATDCS_PEAK": 217,
    "ONLINE_ATACS_PEAK": 218,
    "CORVANE_VERSION": 219,
    "READ_CHANNELS": 220,
    "START_MANUAL_IMPEDANCE_CHECK": 221,
    "STOP_MANUAL_IMPEDANCE_CHECK": 222,
}

STATUSES = {
    230: "IDLE",
    231: "EEG_ON",
    232: "EEG_OFF",
    233: "TEMPLATE_NOT_LOADED",
    234: "LOADING_TEMPLATE",
    235: "PREPARING_STIMULATION",
    236: "STIMULATION_READY",
    237: "STIMULATING",
    238: "FULL_STIMULATION",
    239: "FULL_STIMULATION_END",
    240: "STIMULATION_FINISHED",
    241: "REMOTE_CONTROL_ALLOWED",
    242: "REMOTE_CONTROL_REFUSED",
    243: "STIMULATION_ABORTED",
    244: "DEVICE_OFF",
    245: "PRE_EEG",
    246: "POST_EEG",
    247: "FIRST_SHAM_FINISHED",
    248: "EEG_RECORDING",
    249: "SYNCHRONIZING",
    250: "VERSION_RECEIVED",
    251: "MANUAL_IMPEDANCE_CHECK_STARTED",
    252: "IMPEDANCE_CHECK_FINISHED",
    253: "MANUAL_IMPEDANCE_CHECK_STOPPED",
    254: "IMPEDANCE_CHECK_ABORTED",
}


class Timeout(Exception):
    def __init__(self, partial):
        super().__init__("timeout")
        self.partial = partial


def read_exactly(sock, n):
    data = bytearray()
    while len(data) < n:
        try:
            chunk = sock.recv(n - len(data))
        except socket.timeout:
            raise Timeout(bytes(data))
        if not chunk:
            raise Timeout(bytes(data))
        data.extend(chunk)
    return bytes(data)


def read_line(sock):
    data = bytearray()
    while not data.endswith(b"\n"):
        data.extend(read_exactly(sock, 1))
    return bytes(data[:-1])


def command_byte(word):
    return COMMANDS[word] if word in COMMANDS else int(word)


def connect(port, timeout):
    sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return sock


def serve(sock, request):
    word, _, rest = request.partition(" ")
    if word == "cmd":
        sock.sendall(bytes(command_byte(w) for w in rest.split()))
        return "ok"
    if word == "line":
        sock.sendall(rest.encode("ascii") + b"\n")
        return "ok"
    if word == "send":
        sock.sendall(bytes.fromhex(rest))
        return "ok"
    if word == "repeat":
        pattern, count = rest.split()
        sock.sendall(bytes.fromhex(pattern) * int(count))
        return "ok"
    if word == "random":
        words = rest.split()
        seed, count = int(words[0]), int(words[1])
        rng = random.Random(seed)
        data = rng.getrandbits(8 * count).to_bytes(count, "little")
        if len(words) > 2:
            table = bytearray(range(256))
            for value in bytes.fromhex(words[2]):
                table[value] = 1
            data = data.translate(bytes(table))
        sock.sendall(data)
        return "ok"
    if word == "status":
        sock.sendall(bytes([COMMANDS["QUERY_STATUS"]]))
        code = read_exactly(sock, 1)[0]
        return "status %d %s" % (code, STATUSES.get(code, "UNKNOWN"))
    if word == "read":
        return "bytes " + read_exactly(sock, int(rest)).hex()
    if word == "readline":
        return "text " + read_line(sock).decode("latin-1")
    if word == "eof":
        try:
            while True:
                chunk = sock.recv(65536)
                if not chunk:
                    return "eof"
        except ConnectionResetError:
            return "reset"
        except socket.timeout:
            return "timeout"
    if word == "close":
        sock.close()
        return "closed"
    if word == "reset":
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.close()
        return "closed"
    return "error unknown request " + word


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--timeout", type=float, default=5.0)
    args = parser.parse_args()

    sock = None
    if args.port:
        sock = connect(args.port, args.timeout)
        print("connected", flush=True)
    else:
        print("ready", flush=True)
    for raw in sys.stdin:
        request = raw.rstrip("\n")
        if request == "quit":
            break
        try:
            if request.startswith("connect "):
                if sock is not None:
                    sock.close()
                sock = connect(int(request.split()[1]), args.timeout)
                answer = "connected"
            else:
                answer = serve(sock, request)
        except Timeout as t:
            answer = "timeout " + t.partial.hex()
        except OSError as e:
            answer = "error " + str(e)
        print(answer, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
