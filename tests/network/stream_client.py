#!/usr/bin/python3
"""A data-streaming client written from the record tables: connects to the server,
sends trigger text, reads a number of records and prints them decoded as JSON.

Record: one big-endian signed 32-bit value per channel (FF FF FF FF for an absent
channel), then an optional signed 32-bit trigger code, then an optional signed
64-bit millisecond time. No header, no separators.
"""
import argparse
import json
import socket
import struct
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--channels", type=int, required=True)
    parser.add_argument("--triggers", type=int, default=0)
    parser.add_argument("--timestamps", type=int, default=0)
    parser.add_argument("--records", type=int, required=True)
    parser.add_argument("--send", action="append", default=[],
                        help="text to send, one write per occurrence (Latin-1)")
    args = parser.parse_args()

    fmt = ">" + "i" * args.channels + ("i" if args.triggers else "") + ("q" if args.timestamps else "")
    size = struct.calcsize(fmt)

    sock = socket.create_connection(("127.0.0.1", args.port), timeout=20)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    for text in args.send:
        sock.sendall(text.encode("latin-1"))
        time.sleep(0.05)  # separate writes arrive as separate reads
    print("sent", flush=True)

    wanted = size * args.records
    data = bytearray()
    while len(data) < wanted:
        chunk = sock.recv(65536)
        if not chunk:
            break
        data.extend(chunk)
    sock.close()

    records = []
    for i in range(len(data) // size):
        fields = struct.unpack_from(fmt, data, i * size)
        record = {"channels": list(fields[:args.channels])}
        rest = list(fields[args.channels:])
        if args.triggers:
            record["trigger"] = rest.pop(0)
        if args.timestamps:
            record["time"] = rest.pop(0)
        records.append(record)
    json.dump({"records": records[:args.records], "bytes": len(data)}, sys.stdout)
    sys.stdout.write("\n")
    return 0 if len(records) >= args.records else 1


if __name__ == "__main__":
    sys.exit(main())
