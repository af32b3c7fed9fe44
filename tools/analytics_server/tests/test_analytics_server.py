"""Tests of the analytics stand-in: routes, journal and misbehaviour rules."""

import http.client
import json
import os
import selectors
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "analytics_server.py")
LINE_LIMIT_S = 10
REQUEST_LIMIT_S = 10


class StandIn:
    """The server as a child process; its first stdout line read with a time-out."""

    def __init__(self, *extra):
        self.dir = tempfile.TemporaryDirectory()
        self.journal = os.path.join(self.dir.name, "journal.jsonl")
        self.proc = subprocess.Popen([sys.executable, SERVER, "--journal", self.journal, *extra],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        sel = selectors.DefaultSelector()
        sel.register(self.proc.stdout, selectors.EVENT_READ)
        if not sel.select(LINE_LIMIT_S):
            raise AssertionError("no port line from the stand-in in time")
        self.port = int(self.proc.stdout.readline().decode().strip())

    def request(self, method, path, body=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=REQUEST_LIMIT_S)
        try:
            conn.request(method, path, body=body)
            r = conn.getresponse()
            return r.status, r.read().decode()
        finally:
            conn.close()

    def close(self):
        self.proc.terminate()
        self.proc.wait(LINE_LIMIT_S)
        self.proc.stdout.close()
        self.proc.stderr.close()
        self.dir.cleanup()


class AnalyticsServerTest(unittest.TestCase):
    def setUp(self):
        self.server = StandIn()

    def tearDown(self):
        self.server.close()

    def test_config_and_batch_are_answered_and_journalled(self):
        before = int(time.time() * 1000)
        status, text = self.server.request("POST", "/getApi", json.dumps({"api": "getReportFreq", "appid": "1"}))
        self.assertEqual(status, 200)
        config = json.loads(text)
        self.assertEqual(config["time"], 60)
        self.assertGreaterEqual(config["timestamp"], before)

        batch = {"login": [{"uid": "7", "time": "2026-01-01 00:00:00"}]}
        self.assertEqual(self.server.request("POST", "/bi", json.dumps(batch, indent=2)), (200, "200"))
        self.assertEqual(self.server.request("POST", "/elsewhere", "x")[0], 404)

        _, journal = self.server.request("GET", "/__journal")
        entries = [e for e in json.loads(journal) if "path" in e]
        self.assertEqual([e["path"] for e in entries], ["/getApi", "/bi"])
        self.assertEqual([e["seq"] for e in entries], [0, 1])
        self.assertEqual(entries[0]["json"]["api"], "getReportFreq")
        self.assertEqual(entries[1]["json"], batch)
        with open(self.server.journal, encoding="utf-8") as f:
            self.assertEqual([json.loads(line).get("path") for line in f if "path" in json.loads(line)],
                             ["/getApi", "/bi"])

    def test_each_reply_written_whole_is_journalled_as_the_answer_to_its_request(self):
        self.server.request("POST", "/__control", json.dumps({"rules": [
            {"path": "/bi", "body": "500", "times": 1},
            {"path": "/bi", "mode": "drop", "times": 1}]}))
        self.assertEqual(self.server.request("POST", "/bi", "{}"), (200, "500"))
        with self.assertRaises((http.client.HTTPException, ConnectionError)):
            self.server.request("POST", "/bi", "{}")
        self.assertEqual(self.server.request("POST", "/bi", "{}"), (200, "200"))
        entries = json.loads(self.server.request("GET", "/__journal")[1])
        answers = {e["answer_to"]: e for e in entries if "answer_to" in e}
        self.assertEqual(answers[0]["body"], "500")
        self.assertTrue(answers[1]["dropped"])
        self.assertEqual((answers[2]["status"], answers[2]["body"]), (200, "200"))

    def test_rules_answer_as_told_for_a_number_of_times(self):
        self.server.request("POST", "/__control", json.dumps({"rules": [
            {"path": "/bi", "body": "500", "times": 1},
            {"path": "/getApi", "body": {"time": 120}, "status": 503}]}))
        self.assertEqual(self.server.request("POST", "/bi", "{}"), (200, "500"))
        self.assertEqual(self.server.request("POST", "/bi", "{}"), (200, "200"))
        self.assertEqual(self.server.request("POST", "/getApi", "{}"), (503, '{"time": 120}'))
        self.server.request("DELETE", "/__control")
        self.assertEqual(json.loads(self.server.request("POST", "/getApi", "{}")[1])["time"], 60)

    def test_drop_closes_without_a_reply_but_journals_the_request(self):
        self.server.request("POST", "/__control", json.dumps({"rules": [{"path": "/bi", "mode": "drop"}]}))
        with self.assertRaises((http.client.HTTPException, ConnectionError)):
            self.server.request("POST", "/bi", '{"login": []}')
        entries = json.loads(self.server.request("GET", "/__journal")[1])
        self.assertEqual([e.get("path") for e in entries], ["/bi", None])
        self.assertTrue(entries[1]["dropped"])
        self.server.request("DELETE", "/__journal")
        self.assertEqual(json.loads(self.server.request("GET", "/__journal")[1]), [])


class ConfiguredServerTest(unittest.TestCase):
    def test_config_option_replaces_the_reply(self):
        server = StandIn("--config", '{"time": "90"}')
        try:
            self.assertEqual(json.loads(server.request("POST", "/getApi", "{}")[1]), {"time": "90"})
        finally:
            server.close()


if __name__ == "__main__":
    unittest.main()
