#!/usr/bin/env python3
"""The demo's stand-in for a phone's text messages.

Usage:
  sms_standin.py [--port N] [--host H] [--journal FILE] [--quiet]

It binds 127.0.0.1 (port 0 unless --port says otherwise) and prints the port it
got as the first line of standard output. The wallet gateway stand-in (its
--sms-url) posts every SMS code it sends to POST /sms as {"mobile", "text"}:
here the message arrives the way it would on the user's phone. Each one is
shown as a notice: a line "短信 <mobile>: <text>" on standard output (the
terminal that runs the demo) and, where the desktop has `notify-send`, a
desktop notification titled with the number. --quiet leaves the desktop alone
(tests). GET /__control answers the messages received, oldest first; the
journal keeps one JSON line per message.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import standin_common  # noqa: E402  (tools/, beside this folder)

SMS_PATH = "/sms"
CONTROL_PATH = "/__control"
NOTICE_SECONDS = 30  # how long a desktop notification stays
MAX_BODY = 16 * 1024


class Handler(standin_common.QuietHandler):
    server_version = "sms-stand-in/1"
    messages = []
    lock = threading.Lock()
    journal = None
    desktop = None  # the notify-send program, or None

    def send(self, status, doc):
        body = json.dumps(doc, ensure_ascii=False).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        path = self.path.split("?")[0]
        if path == CONTROL_PATH and self.command == "GET":
            with self.lock:
                return self.send(200, {"messages": list(self.messages)})
        if path != SMS_PATH or self.command != "POST":
            return self.send(404, {"error": "no such path"})
        if int(self.headers.get("Content-Length") or 0) > MAX_BODY:
            return self.send(413, {"error": "too long"})
        try:
            doc = json.loads(self.read_body().decode("utf-8"))
            mobile, text = str(doc["mobile"]), str(doc["text"])
        except (ValueError, KeyError, TypeError, UnicodeDecodeError):
            return self.send(400, {"error": "expected {\"mobile\", \"text\"}"})
        message = {"time": time.time(), "mobile": mobile, "text": text}
        with self.lock:
            self.messages.append(message)
            print("短信 %s: %s" % (mobile, text), flush=True)
        self.journal.write(message)
        if self.desktop:
            # The text as an argument, never through a shell.
            subprocess.Popen([self.desktop, "-t", str(NOTICE_SECONDS * 1000), "短信 " + mobile, text],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.send(200, {"ok": True})


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    standin_common.add_server_arguments(ap)
    ap.add_argument("--quiet", action="store_true", help="no desktop notifications")
    args = ap.parse_args()
    Handler.journal = standin_common.JournalFile(args.journal)
    Handler.desktop = None if args.quiet else shutil.which("notify-send")
    standin_common.serve(standin_common.Server((args.host, args.port), Handler))


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
