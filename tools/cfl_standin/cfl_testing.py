"""Test plumbing for the platform stand-ins: start one as a process on port 0
with a journal and a control pipe, talk to it as a client over loopback.
Every wait ends after WAIT seconds."""

import base64
import json
import os
import select
import socket
import subprocess
import sys
import tempfile
import time
import zlib

from cfl_wire import cut_pdu

# A guard against a hang, not a pace: a wait ends as soon as its condition
# holds, so the bound only matters when a test fails. A Python stand-in takes
# half a second to start on an idle machine and several seconds on two cores
# shared with a build and other tests, so the bound is far above that.
WAIT = 30.0


def request(operation, sequence, body=b"", target=None, user=0, headers=""):
    """A request as a client sends it; user: the CFL header's user id;
    headers: more header lines ("Name: value\r\n" each)."""
    if isinstance(body, str):
        body = body.encode("utf-8")
    cfl = "operation=%s&session=0&sequence=%d&unit=CU&id=%d" % (operation, sequence, user)
    head = "POST %s HTTP/1.1\r\nContent-Length: %d\r\n%sCFL_Asynch:%s\r\n\r\n" % (
        target or "http://127.0.0.1:0/" + operation, len(body), headers, cfl)
    return head.encode("latin-1") + body


def reply(status, pdu, body=b""):
    cfl = "operation=%s&session=0&sequence=%s&unit=CU&id=0" % (pdu.operation, pdu.cfl.get("sequence", "0"))
    head = "HTTP/1.1 %d OK\r\nContent-Length: %d\r\nCFL_Asynch:%s\r\n\r\n" % (status, len(body), cfl)
    return head.encode("latin-1") + body


def json_text(length):
    """A JSON call whose text is exactly length bytes."""
    bare = json.dumps({"method": "echo", "params": {"pad": ""}}, separators=(",", ":"))
    return json.dumps({"method": "echo", "params": {"pad": "j" * (length - len(bare))}},
                      separators=(",", ":")).encode("utf-8")


def json_request(sequence, text, packed, before_compress=None, user=0):
    """A JSON request carrying text, deflated and Base64-encoded with the packing headers when packed."""
    headers = ""
    body = text
    if packed:
        deflated = zlib.compress(text)
        body = base64.b64encode(deflated)
        headers = ("Content-Compress-TYPE: 1\r\nContent-BeforeCompress-Length: %d\r\n"
                   "Content-BeforeBase64-Length: %d\r\n"
                   % (len(text) if before_compress is None else before_compress, len(deflated)))
    cfl = "operation=generalJsonTransport&session=0&sequence=%d&unit=CU&id=%d" % (sequence, user)
    head = ("POST http://127.0.0.1:0/generalJsonTransport HTTP/1.1\r\nContent-Length: %d\r\n%sCFL_Asynch:%s\r\n\r\n"
            % (len(body), headers, cfl))
    return head.encode("latin-1") + body


def unpacked(pdu):
    """The JSON text of a reply, unpacked by Python's own zlib and base64 when announced packed."""
    if pdu.headers.get("content-compress-type") != "1":
        return pdu.body
    deflated = base64.b64decode(pdu.body, validate=True)
    assert len(deflated) == int(pdu.headers["content-beforebase64-length"])
    return zlib.decompress(deflated)


class ServerProcess:
    def __init__(self, script, *args):
        self.journal = tempfile.NamedTemporaryFile(delete=False, suffix=".journal")
        self.journal.close()
        self.proc = subprocess.Popen(
            [sys.executable, script, "--port", "0", "--journal", self.journal.name,
             "--lifetime", "60", "--control"] + list(args),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        ready, _, _ = select.select([self.proc.stdout], [], [], WAIT)
        if not ready:
            self.stop()
            raise AssertionError("server printed no port")
        self.port = int(self.proc.stdout.readline())

    def connect(self):
        return Client(socket.create_connection(("127.0.0.1", self.port), timeout=WAIT))

    def journal_lines(self):
        with open(self.journal.name, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def lines_of(self, operation, note=None):
        return [e for e in self.journal_lines()
                if e.get("operation") == operation and (note is None or e.get("note") == note)]

    def wait_for(self, predicate):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            if predicate():
                return True
            time.sleep(0.01)
        return False

    def command(self, line):
        """Sends a control command and waits until the journal shows it."""
        before = len([e for e in self.journal_lines() if e.get("note") == "control"])
        self.proc.stdin.write((line + "\n").encode("utf-8"))
        self.proc.stdin.flush()
        if not self.wait_for(lambda: len([e for e in self.journal_lines() if e.get("note") == "control"]) > before):
            raise AssertionError("command %r not carried out" % line)

    def logins(self):
        """The server's own counts, by its "logins" command: its clients, and
        those whose session is up."""
        self.command("logins")
        fields = self.lines_of("")[-1]["fields"]
        return fields["clients"], fields["logins"]

    def journal_text(self):
        with open(self.journal.name, encoding="utf-8") as f:
            return f.read()

    def stop(self):
        self.proc.kill()
        self.proc.wait(timeout=WAIT)
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            stream.close()
        os.unlink(self.journal.name)


class Client:
    def __init__(self, sock):
        self.sock = sock
        self.buffer = bytearray()
        self.user = 0   # the user id the requests' CFL header carries

    def send(self, data):
        self.sock.sendall(data)

    def pdu(self, timeout=WAIT):
        """The next PDU the server sends (reply or pushed request); None at close or time-out."""
        deadline = time.monotonic() + timeout
        while True:
            pdu, used = cut_pdu(self.buffer)
            if pdu is not None:
                del self.buffer[:used]
                return pdu
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            self.sock.settimeout(left)
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                return None
            if not data:
                return None
            self.buffer += data

    def exchange(self, operation, sequence, body=b"", headers=""):
        self.send(request(operation, sequence, body, user=self.user, headers=headers))
        return self.pdu()

    def close(self):
        self.sock.close()
