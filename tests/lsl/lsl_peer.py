#!/usr/bin/python3
"""An independent Lab Streaming Layer peer for the tests, standard library only.

Two roles:
  probe NAME [COUNT]   find the outlet NAME by a unicast query to 127.0.0.1 (or by the
                       site multicast group with --multicast), read its fullinfo, open a
                       protocol 1.10 feed, check the header and both test patterns and
                       print COUNT samples as JSON lines.
  serve NAME           serve two irregular "Markers" outlets on 127.0.0.1: NAME-int (int32,
                       3 channels) and NAME-str (string, 1 channel). Commands on stdin:
                       "int a b c" and "str TEXT" push one sample; "quit" ends.
Everything goes to loopback only.
"""
import json
import os
import random
import select
import socket
import struct
import sys
import threading
import time
import uuid
import xml.etree.ElementTree as ET

BASE_PORT = 16572
PORT_RANGE = 32
DISCOVERY_PORT = 16571
SITE_GROUP = '239.255.172.215'
PATTERN_TS = 123456.789
NO_TIMEDATA = '--no-timedata' in sys.argv  # serve: leave time-correction probes unanswered


def clock():
    return time.monotonic()


def out(obj):
    sys.stdout.write(json.dumps(obj) + '\n')
    sys.stdout.flush()


# ---------------------------------------------------------------- formats

FORMATS = {
    'float32': ('f', 4), 'double64': ('d', 8), 'int8': ('b', 1), 'int16': ('h', 2),
    'int32': ('i', 4), 'int64': ('q', 8), 'string': (None, 0),
}


def pattern_values(fmt, count, offset):
    vals = []
    for k in range(count):
        if fmt == 'float32':
            v = float(k + offset)
        elif fmt == 'double64':
            v = float(k + offset + 16777217)
        elif fmt == 'int8':
            v = (k + offset + 1) % 127
        elif fmt == 'int16':
            v = (k + offset + 257) % 32767
        elif fmt == 'int32':
            v = (k + offset + 65537) % 2147483647
        elif fmt == 'int64':
            v = k + offset + 2147483649
        else:
            v = str(k + 10)
            vals.append(v if k % 2 == 0 else '-' + v)
            continue
        vals.append(v if k % 2 == 0 else -v)
    return vals


def encode_sample(fmt, values, ts):
    if ts is None:
        data = b'\x01'
    else:
        data = b'\x02' + struct.pack('<d', ts)
    if fmt == 'string':
        for v in values:
            raw = v.encode('utf-8') if isinstance(v, str) else v
            if len(raw) <= 255:
                data += b'\x01' + struct.pack('<B', len(raw))
            else:
                data += b'\x04' + struct.pack('<I', len(raw))
            data += raw
    else:
        code, _ = FORMATS[fmt]
        data += struct.pack('<%d%s' % (len(values), code), *values)
    return data


class Reader:
    def __init__(self, sock):
        self.sock = sock
        self.buf = b''

    def need(self, n, timeout=5.0):
        end = time.time() + timeout
        while len(self.buf) < n:
            left = end - time.time()
            if left <= 0:
                raise TimeoutError('waiting for %d bytes' % n)
            self.sock.settimeout(left)
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError('connection closed')
            self.buf += chunk
        data, self.buf = self.buf[:n], self.buf[n:]
        return data

    def line(self, timeout=5.0):
        end = time.time() + timeout
        while b'\n' not in self.buf:
            left = end - time.time()
            if left <= 0:
                raise TimeoutError('waiting for a line')
            self.sock.settimeout(left)
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError('connection closed')
            self.buf += chunk
        i = self.buf.index(b'\n')
        data, self.buf = self.buf[:i], self.buf[i + 1:]
        return data.rstrip(b'\r').decode('utf-8')

    def sample(self, fmt, count, byteorder='<'):
        tag = self.need(1)[0]
        if tag == 2:
            ts = struct.unpack(byteorder + 'd', self.need(8))[0]
        elif tag == 1:
            ts = None
        else:
            raise ValueError('bad tag %d' % tag)
        if fmt == 'string':
            vals = []
            for _ in range(count):
                w = self.need(1)[0]
                if w not in (1, 2, 4, 8):
                    raise ValueError('bad width %d' % w)
                n = int.from_bytes(self.need(w), 'little' if byteorder == '<' else 'big')
                vals.append(self.need(n).decode('utf-8'))
            return ts, vals
        code, size = FORMATS[fmt]
        return ts, list(struct.unpack(byteorder + '%d%s' % (count, code), self.need(size * count)))


# ---------------------------------------------------------------- probe (inlet side)

def query_outlet(name, use_multicast, timeout=3.0):
    """Sends LSL:shortinfo queries; returns (source ip, shortinfo XML text)."""
    rx = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    rx.bind(('127.0.0.1' if not use_multicast else '0.0.0.0', 0))
    port = rx.getsockname()[1]
    qid = str(random.getrandbits(63))
    query = "session_id='default' and name='%s'" % name
    msg = ('LSL:shortinfo\r\n%s\r\n%d %s\r\n' % (query, port, qid)).encode()
    end = time.time() + timeout
    while time.time() < end:
        if use_multicast:
            tx = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            tx.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 0)
            tx.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 1)
            tx.sendto(msg, (SITE_GROUP, DISCOVERY_PORT))
            tx.close()
        else:
            for p in range(BASE_PORT, BASE_PORT + PORT_RANGE):
                rx.sendto(msg, ('127.0.0.1', p))
        wave_end = min(end, time.time() + 0.5)
        while time.time() < wave_end:
            r, _, _ = select.select([rx], [], [], max(0.0, wave_end - time.time()))
            if not r:
                break
            data, addr = rx.recvfrom(65536)
            nl = data.find(b'\n')
            if nl < 0:
                continue
            if data[:nl].rstrip(b'\r ').decode() != qid:
                continue
            return addr[0], data[nl + 1:].decode('utf-8')
    raise TimeoutError('no reply for ' + name)


def text_of(root, tag):
    e = root.find(tag)
    return '' if e is None or e.text is None else e.text


def probe(name, count, use_multicast):
    ip, short = query_outlet(name, use_multicast)
    info = ET.fromstring(short)
    fmt = text_of(info, 'channel_format')
    nch = int(text_of(info, 'channel_count'))
    uid = text_of(info, 'uid')
    port = int(text_of(info, 'v4data_port'))
    checks = {
        'source_ip': ip, 'name': text_of(info, 'name'), 'type': text_of(info, 'type'),
        'format': fmt, 'channels': nch, 'uid_lower': uid == uid.lower() and uid != '',
        'v4address_empty': text_of(info, 'v4address') == '',
        'service_port': int(text_of(info, 'v4service_port')),
        'v6_ports': [text_of(info, 'v6data_port'), text_of(info, 'v6service_port')],
        'version': text_of(info, 'version'),
        'created_at_nonzero': float(text_of(info, 'created_at')) != 0.0,
        'session_id': text_of(info, 'session_id'),
    }
    # fullinfo over TCP: the server closes after the XML.
    s = socket.create_connection((ip, port), timeout=5)
    s.sendall(b'LSL:fullinfo\r\n')
    full = b''
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        full += chunk
    s.close()
    froot = ET.fromstring(full.decode('utf-8'))
    desc = froot.find('desc')
    checks['manufacturer'] = text_of(desc, 'manufacturer')
    checks['channel_names'] = [text_of(c, 'name') for c in desc.findall('channel')]
    checks['channel_units'] = [text_of(c, 'unit') for c in desc.findall('channel')]
    checks['channel_types'] = [text_of(c, 'type') for c in desc.findall('channel')]
    checks['full_created_at_nonzero'] = float(text_of(froot, 'created_at')) != 0.0
    # time correction probe on the service port
    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    u.settimeout(2.0)
    t0 = clock()
    u.sendto(('LSL:timedata\r\n77 %.9f\r\n' % t0).encode(), (ip, checks['service_port']))
    reply = u.recvfrom(1024)[0].decode()
    t3 = clock()
    parts = reply.split()
    checks['timedata_leading_space'] = reply.startswith(' ')
    checks['timedata_id'] = parts[0]
    t1, t2 = float(parts[2]), float(parts[3])
    checks['timedata_offset'] = ((t1 - t0) + (t2 - t3)) / 2
    u.close()
    # the feed
    s = socket.create_connection((ip, port), timeout=5)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    size = FORMATS[fmt][1] if fmt != 'string' else 32
    req = ('LSL:streamfeed/110 %s\r\nNative-Byte-Order: 1234\r\nEndian-Performance: 0\r\n'
           'Has-IEEE754-Floats: 1\r\nSupports-Subnormals: 1\r\nValue-Size: %d\r\n'
           'Data-Protocol-Version: 110\r\nMax-Buffer-Length: 360\r\nMax-Chunk-Length: 0\r\n'
           'Hostname: peer\r\nSource-Id: peer\r\nSession-Id: default\r\n\r\n') % (uid, size)
    s.sendall(req.encode())
    r = Reader(s)
    status = r.line()
    headers = {}
    while True:
        ln = r.line()
        if ln == '':
            break
        ln = ln.split(';')[0].lower()
        if ':' in ln:
            k, v = ln.split(':', 1)
            headers[k.strip()] = v.strip()
    checks['status'] = status
    checks['headers'] = headers
    order = '>' if headers.get('byte-order') == '4321' else '<'
    ok = True
    for offset in (4, 2):
        ts, vals = r.sample(fmt, nch, order)
        ok = ok and ts == PATTERN_TS and vals == pattern_values(fmt, nch, offset)
    checks['patterns_ok'] = ok
    out({'checks': checks})
    sys.stdout.flush()
    for _ in range(count):
        ts, vals = r.sample(fmt, nch, order)
        out({'ts': ts, 'values': vals})
    s.close()


# ---------------------------------------------------------------- serve (outlet side)

def bind_first_free(kind):
    for p in range(BASE_PORT, BASE_PORT + PORT_RANGE):
        s = socket.socket(socket.AF_INET, kind)
        try:
            s.bind(('127.0.0.1', p))
            return s
        except OSError:
            s.close()
    s = socket.socket(socket.AF_INET, kind)
    s.bind(('127.0.0.1', 0))
    return s


def xml_escape(t):
    return t.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')


class Outlet:
    def __init__(self, name, stype, count, fmt, source_id):
        self.name, self.stype, self.count, self.fmt = name, stype, count, fmt
        self.source_id = source_id
        self.uid = str(uuid.uuid4()).lower()
        self.created = clock()
        self.lock = threading.Lock()
        self.feeds = []
        self.tcp = bind_first_free(socket.SOCK_STREAM)
        self.tcp.listen(8)
        self.udp = bind_first_free(socket.SOCK_DGRAM)
        self.closed = False

    def info_xml(self, full):
        fields = [
            ('name', self.name), ('type', self.stype), ('channel_count', str(self.count)),
            ('channel_format', self.fmt), ('source_id', self.source_id),
            ('nominal_srate', '0.000000000000000'), ('version', '1.100000000000000'),
            ('created_at', repr(self.created)), ('uid', self.uid),
            ('session_id', 'default'), ('hostname', 'peer'), ('v4address', ''),
            ('v4data_port', str(self.tcp.getsockname()[1])),
            ('v4service_port', str(self.udp.getsockname()[1])),
            ('v6address', ''), ('v6data_port', '0'), ('v6service_port', '0'),
        ]
        x = '<?xml version="1.0"?>\n<info>\n'
        for k, v in fields:
            x += '\t<%s>%s</%s>\n' % (k, xml_escape(v), k)
        x += '\t<desc>%s</desc>\n</info>\n' % ('<manufacturer>peer</manufacturer>' if full else '')
        return x

    def matches(self, query):
        # The queries this peer answers: conjunctions of prop='value' terms.
        q = query.strip()
        if not q:
            return True
        values = {'name': self.name, 'type': self.stype, 'source_id': self.source_id,
                  'channel_format': self.fmt, 'channel_count': str(self.count),
                  'session_id': 'default'}
        for term in q.split(' and '):
            term = term.strip()
            if '=' not in term:
                return False
            k, v = term.split('=', 1)
            k, v = k.strip(), v.strip().strip("'")
            if values.get(k) != v:
                return False
        return True

    def serve_udp(self):
        while not self.closed:
            r, _, _ = select.select([self.udp], [], [], 0.2)
            if not r:
                continue
            t1 = clock()
            data, addr = self.udp.recvfrom(65536)
            lines = data.decode('utf-8', 'replace').split('\n')
            method = lines[0].strip()
            if method == 'LSL:shortinfo' and len(lines) >= 3:
                parts = lines[2].split()
                if len(parts) >= 2 and self.matches(lines[1]):
                    reply = (parts[1] + '\r\n' + self.info_xml(False)).encode()
                    self.udp.sendto(reply, (addr[0], int(parts[0])))
            elif method == 'LSL:timedata' and len(lines) >= 2 and not NO_TIMEDATA:
                parts = lines[1].split()
                if len(parts) >= 2:
                    reply = ' %s %s %.9f %.9f' % (parts[0], parts[1], t1, clock())
                    self.udp.sendto(reply.encode(), addr)

    def serve_tcp(self):
        while not self.closed:
            r, _, _ = select.select([self.tcp], [], [], 0.2)
            if not r:
                continue
            c, _ = self.tcp.accept()
            threading.Thread(target=self.handle, args=(c,), daemon=True).start()

    def handle(self, c):
        c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        r = Reader(c)
        try:
            first = r.line()
            if first == 'LSL:fullinfo':
                c.sendall(self.info_xml(True).encode())
                c.close()
                return
            if not first.startswith('LSL:streamfeed/'):
                c.close()
                return
            parts = first.split()
            ver = int(parts[0].split('/')[1])
            while r.line() != '':
                pass
            if len(parts) > 1 and parts[1].lower() != self.uid:
                c.sendall(b'LSL/110 404 Not found\r\n\r\n')
                c.close()
                return
            if ver // 100 > 1:
                c.sendall(b'LSL/110 505 Version not supported\r\n\r\n')
                c.close()
                return
            head = ('LSL/110 200 OK\r\nUID: %s\r\nByte-Order: 1234\r\nSuppress-Subnormals: 0\r\n'
                    'Data-Protocol-Version: 110\r\n\r\n') % self.uid
            data = head.encode()
            for offset in (4, 2):
                data += encode_sample(self.fmt, pattern_values(self.fmt, self.count, offset), PATTERN_TS)
            with self.lock:
                c.sendall(data)
                self.feeds.append(c)
        except Exception:
            c.close()

    def push(self, values):
        data = encode_sample(self.fmt, values, clock())
        with self.lock:
            alive = []
            for c in self.feeds:
                try:
                    c.sendall(data)
                    alive.append(c)
                except OSError:
                    c.close()
            self.feeds = alive

    def start(self):
        threading.Thread(target=self.serve_udp, daemon=True).start()
        threading.Thread(target=self.serve_tcp, daemon=True).start()

    def consumers(self):
        with self.lock:
            return len(self.feeds)


def serve(name):
    oi = Outlet(name + '-int', 'Markers', 3, 'int32', 'peer-' + name + '-int')
    os_ = Outlet(name + '-str', 'Markers', 1, 'string', 'peer-' + name + '-str')
    oi.start()
    os_.start()
    out({'ready': True, 'int_port': oi.tcp.getsockname()[1], 'str_port': os_.tcp.getsockname()[1]})
    for line in sys.stdin:
        line = line.rstrip('\n')
        if line.startswith('int '):
            oi.push([int(v) for v in line.split()[1:4]])
            out({'pushed': 'int'})
        elif line.startswith('str '):
            os_.push([line[4:]])
            out({'pushed': 'str'})
        elif line == 'consumers':
            out({'consumers': [oi.consumers(), os_.consumers()]})
        elif line == 'quit':
            break
    os._exit(0)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    use_multicast = '--multicast' in sys.argv
    if args and args[0] == 'probe':
        try:
            probe(args[1], int(args[2]) if len(args) > 2 else 0, use_multicast)
        except Exception as e:  # reported to the test as a failure line
            out({'error': '%s: %s' % (type(e).__name__, e)})
            sys.exit(1)
    elif args and args[0] == 'serve':
        serve(args[1])
    else:
        sys.stderr.write(__doc__)
        sys.exit(2)


if __name__ == '__main__':
    main()
