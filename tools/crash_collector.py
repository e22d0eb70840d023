#!/usr/bin/python3
"""A crash-report collector for the tests: takes crash reports as the
common collectors do and keeps what it received.

Usage: crash_collector.py FOLDER [--answers LIST] [--lifetime SECONDS]

Listens on 127.0.0.1 on a free port and writes the port, once it listens,
to FOLDER/port. Each POST is checked as a collector checks it: a
multipart/form-data body with a boundary, at most 40 MB, parsed by
python3-multipart; the file part "upload_file_minidump" must be there and
start with "MDMP"; every part must have a name of letters, digits, '_',
'-' or '.'. A request that fails a check is answered 400 (413 when it is
too large) whatever the script says.

The answers follow a script, --answers, a comma-separated list used in
order, its last entry repeating:
  200       200 with a JSON event id: {"id": "<32 hex digits>"}
  500       500
  429:N     429 with "Retry-After: N"
  429:date:N  429 with "Retry-After:" and the HTTP date N seconds from now
  413       413
  stall     read the headers, then answer nothing until the client goes
  close     read half the body, then close the connection unanswered

Request N (from 1) leaves FOLDER/started-N when its headers have come,
and FOLDER/requests/N/ before its answer goes out: meta.json (status
answered, the event id, problems found, the Content-Type, each part's
file name and type), the status, event id and problems as plain lines in
answer.txt, the text parts as "name=value" lines in fields.txt, and one
file per file part, named after the part. The collector ends once FOLDER/stop exists, or after
--lifetime seconds (600 by default), so a test that dies leaves nothing
running for long; it leaves FOLDER/stopped when it has ended.

Needs Debian's python3-multipart (tools/install_deps.sh installs it).
"""

import email.utils
import http.server
import json
import os
import re
import select
import socket
import sys
import threading
import time
import uuid

import multipart
from multipart.multipart import parse_options_header

MAX_BODY = 40 * 1024 * 1024  # what Kelvo sends at most (kMaxRequestBytes)
NAME = re.compile(r"^[A-Za-z0-9_.\-]+$")


class Collector:
    def __init__(self, folder, answers):
        self.folder = folder
        self.answers = answers
        self.lock = threading.Lock()
        self.count = 0
        self.stop = threading.Event()

    def next_request(self):
        with self.lock:
            self.count += 1
            return self.count

    def answer_for(self, number):
        entries = [entry.strip() for entry in self.answers.split(",")
                   if entry.strip()]
        if not entries:
            return "200"
        return entries[min(number, len(entries)) - 1]


def parse_form(body, boundary):
    """The parts of a multipart body: a list of dicts with name, filename,
    content_type and data; raises ValueError when the body is malformed."""
    parts = []
    current = {}
    header = {"field": b"", "value": b""}

    def on_part_begin():
        current.clear()
        current.update(headers={}, data=bytearray())

    def on_header_field(data, start, end):
        header["field"] += data[start:end]

    def on_header_value(data, start, end):
        header["value"] += data[start:end]

    def on_header_end():
        current["headers"][header["field"].decode("latin-1").lower()] = header["value"]
        header["field"] = b""
        header["value"] = b""

    def on_part_data(data, start, end):
        current["data"] += data[start:end]

    def on_part_end():
        disposition, options = parse_options_header(
            current["headers"].get("content-disposition", b""))
        if disposition != b"form-data":
            raise ValueError("a part without form-data disposition")
        content_type = current["headers"].get("content-type", b"").decode("latin-1")
        name = options.get(b"name")
        filename = options.get(b"filename")
        parts.append({
            "name": name.decode("utf-8") if name is not None else None,
            "filename": filename.decode("utf-8") if filename is not None else None,
            "content_type": content_type,
            "data": bytes(current["data"]),
        })

    callbacks = {
        "on_part_begin": on_part_begin,
        "on_header_field": on_header_field,
        "on_header_value": on_header_value,
        "on_header_end": on_header_end,
        "on_part_data": on_part_data,
        "on_part_end": on_part_end,
    }
    parser = multipart.MultipartParser(boundary, callbacks)
    if parser.write(body) != len(body):
        raise ValueError("the parser stopped early")
    parser.finalize()
    return parts


def check_parts(parts):
    problems = []
    names = [part["name"] for part in parts]
    for name in names:
        if name is None or not NAME.match(name):
            problems.append("bad part name %r" % (name,))
    dumps = [part for part in parts if part["name"] == "upload_file_minidump"]
    if len(dumps) != 1:
        problems.append("%d parts upload_file_minidump" % len(dumps))
    elif dumps[0]["filename"] is None:
        problems.append("upload_file_minidump is not a file part")
    elif not dumps[0]["data"].startswith(b"MDMP"):
        problems.append("upload_file_minidump is not a minidump")
    return problems


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def send(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def do_POST(self):
        collector = self.server.collector
        number = collector.next_request()
        open(os.path.join(collector.folder, "started-%d" % number), "w").close()
        meta = {"status": None, "event_id": None, "problems": [],
                "content_type": self.headers.get("Content-Type", ""),
                "files": {}}
        fields = {}
        files = {}
        try:
            reply = self.take(collector.answer_for(number), meta, fields, files)
        finally:
            # On record before the client hears the answer: a client that
            # has its answer (and a test that waits for that client) finds
            # the request there.
            self.record(number, meta, fields, files)
        if reply == "close":
            self.close_connection = True
            self.connection.shutdown(2)
        elif reply is not None:
            self.send(*reply)

    def take(self, answer, meta, fields, files):
        """Reads the request and fills meta, fields and files; returns the
        answer to send, (status, body, headers), "close" to cut the
        connection, or None when nothing more is sent."""
        if answer == "stall":
            # Nothing more is read: the client waits for an answer that
            # never comes, until it gives up or is ended.
            collector = self.server.collector
            while not collector.stop.wait(0.2):
                try:
                    ready, _, _ = select.select([self.connection], [], [], 0)
                    if ready and not self.connection.recv(1, socket.MSG_PEEK):
                        break
                except OSError:
                    break
            meta["status"] = "stalled"
            return None
        length = int(self.headers.get("Content-Length", "-1"))
        if length < 0:
            meta["problems"].append("no Content-Length")
            meta["status"] = 411
            return (411,)
        if length > MAX_BODY:
            meta["problems"].append("larger than 40 MB")
            meta["status"] = 413
            return (413,)
        if answer == "close":
            self.rfile.read(length // 2)
            meta["status"] = "closed"
            return "close"
        body = self.rfile.read(length)
        kind, options = parse_options_header(meta["content_type"])
        boundary = options.get(b"boundary")
        if kind != b"multipart/form-data" or not boundary:
            meta["problems"].append("not multipart/form-data with a boundary")
            parts = []
        else:
            try:
                parts = parse_form(body, boundary)
            except Exception as error:  # The parser's own errors too.
                meta["problems"].append("malformed body: %s" % error)
                parts = []
            if not meta["problems"]:
                meta["problems"] += check_parts(parts)
        for part in parts:
            if part["filename"] is None:
                fields[part["name"]] = part["data"].decode("utf-8", "replace")
            elif part["name"] and NAME.match(part["name"]):
                files[part["name"]] = part["data"]
                meta["files"][part["name"]] = {
                    "filename": part["filename"],
                    "content_type": part["content_type"]}
        if meta["problems"]:
            meta["status"] = 400
            return (400,)
        if answer == "200":
            meta["event_id"] = uuid.uuid4().hex
            meta["status"] = 200
            return (200, json.dumps({"id": meta["event_id"]}).encode())
        if answer.startswith("429:date:"):
            meta["status"] = 429
            then = time.time() + float(answer[len("429:date:"):])
            return (429, b"", [
                ("Retry-After", email.utils.formatdate(then, usegmt=True))])
        if answer.startswith("429:"):
            meta["status"] = 429
            return (429, b"", [("Retry-After", answer[4:])])
        meta["status"] = int(answer)
        return (meta["status"],)

    def record(self, number, meta, fields, files):
        collector = self.server.collector
        folder = os.path.join(collector.folder, "requests", "%d.part" % number)
        os.makedirs(folder)
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as file:
                file.write(data)
        with open(os.path.join(folder, "meta.json"), "w") as file:
            json.dump(meta, file, indent=1, sort_keys=True)
        # For readers without JSON: one "name=value" line per text part
        # (line ends escaped as \n), and one line each for the status, the
        # event id and the problems found.
        with open(os.path.join(folder, "fields.txt"), "w", encoding="utf-8") as file:
            for name in sorted(fields):
                file.write("%s=%s\n" % (name, fields[name].replace("\n", "\\n")))
        with open(os.path.join(folder, "answer.txt"), "w") as file:
            file.write("status=%s\nevent_id=%s\nproblems=%s\n" % (
                meta["status"], meta["event_id"] or "",
                "; ".join(meta["problems"])))
        # Whole, or not there at all.
        os.rename(folder, os.path.join(collector.folder, "requests", str(number)))


def main(arguments):
    if not arguments:
        print(__doc__.strip().splitlines()[3], file=sys.stderr)
        return 2
    folder = arguments[0]
    answers = "200"
    lifetime = 600.0
    rest = arguments[1:]
    while rest:
        if rest[0] == "--answers" and len(rest) > 1:
            answers = rest[1]
        elif rest[0] == "--lifetime" and len(rest) > 1:
            lifetime = float(rest[1])
        else:
            print("unknown argument %s" % rest[0], file=sys.stderr)
            return 2
        rest = rest[2:]
    os.makedirs(os.path.join(folder, "requests"), exist_ok=True)
    collector = Collector(folder, answers)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.collector = collector
    with open(os.path.join(folder, "port.new"), "w") as port:
        port.write("%d\n" % server.server_address[1])
    os.rename(os.path.join(folder, "port.new"), os.path.join(folder, "port"))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    deadline = time.monotonic() + lifetime
    while time.monotonic() < deadline and not os.path.exists(os.path.join(folder, "stop")):
        time.sleep(0.2)
    collector.stop.set()
    server.shutdown()
    open(os.path.join(folder, "stopped"), "w").close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
