#!/usr/bin/env python3
"""A spooler for the trust tests that keeps every request it gets, headers and body, in a file, and
answers as it is told: a real cupsd can neither be made to answer 417 and go away nor show the
headers it was sent.

  recording_spooler.py ADDRESS PORT ANSWER RECORD_FILE

ANSWER: "job" takes every IPP request (job 7); "expect-then-gone" answers the first request's header
417 Expectation Failed, closes, and stops listening; "password" answers 401 with a Basic challenge.
Once it listens it writes RECORD_FILE.ready.
"""
import socket
import struct
import sys

address, port, answer, record = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]


def ipp_answer(request_id):
    def attribute(tag, name, value):
        return struct.pack(">BH", tag, len(name)) + name + struct.pack(">H", len(value)) + value

    body = struct.pack(">BBHI", 2, 0, 0, request_id) + b"\x01"
    body += attribute(0x47, b"attributes-charset", b"utf-8") + attribute(0x48, b"attributes-natural-language", b"en")
    body += b"\x02" + attribute(0x21, b"job-id", struct.pack(">I", 7)) + attribute(0x23, b"job-state", struct.pack(">I", 3))
    body += b"\x03"
    return b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: %d\r\n\r\n" % len(body) + body


def read_request(connection, data):
    """The header and body of one request, and what came after it; None when the client went."""
    while b"\r\n\r\n" not in data:
        more = connection.recv(65536)
        if not more:
            return None
        data += more
    header, rest = data.split(b"\r\n\r\n", 1)
    return header, rest


def read_body(connection, header, rest):
    lower = header.lower()
    if b"expect: 100-continue" in lower:
        connection.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
    if b"transfer-encoding: chunked" in lower:
        while not rest.endswith(b"0\r\n\r\n"):
            more = connection.recv(65536)
            if not more:
                break
            rest += more
        return rest, b""
    length = 0
    for line in header.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":", 1)[1])
    while len(rest) < length:
        more = connection.recv(65536)
        if not more:
            break
        rest += more
    return rest[:length], rest[length:]


listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind((address, port))
listener.listen(8)
open(record + ".ready", "w").close()
with open(record, "ab", buffering=0) as kept:
    while True:
        connection, _ = listener.accept()
        data = b""
        while True:
            request = read_request(connection, data)
            if request is None:
                break
            header, rest = request
            kept.write(header + b"\r\n\r\n")
            if answer == "expect-then-gone":
                connection.sendall(b"HTTP/1.1 417 Expectation Failed\r\nConnection: close\r\nContent-Length: 0\r\n\r\n")
                connection.close()
                listener.close()
                sys.exit(0)
            body, data = read_body(connection, header, rest)
            kept.write(body + b"\r\n")
            if answer == "password":
                connection.sendall(b"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"CUPS\"\r\n"
                                   b"Content-Length: 0\r\n\r\n")
            else:
                connection.sendall(ipp_answer(struct.unpack(">I", body[4:8])[0] if len(body) >= 8 else 1))
        connection.close()
