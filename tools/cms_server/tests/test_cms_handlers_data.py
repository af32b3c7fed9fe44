"""The user's organisation file of the stand-in (cuGetFile kind 101): the
logged-in user's own, whatever id the request names, and the one an
administrator filed with "userorg" from then on."""

import base64
import subprocess
import unittest

from test_cms_server import USER, logged_in_server


class UserOrganisationFileTest(unittest.TestCase):
    def start(self):
        return logged_in_server(self, "--control")[:2]

    def test_the_logged_in_users_file_names_the_user(self):
        _, client = self.start()
        for form in ("type=101", "id=0&type=101", "id=9999&type=101"):
            reply = client.exchange("cuGetFile", 5, form)
            self.assertEqual(200, reply.status, form)
            result = subprocess.run(["xmllint", "--noout", "-"], input=reply.body, capture_output=True, timeout=30)
            self.assertEqual(0, result.returncode, result.stderr)
            self.assertIn(b'<UserOrg user="%s">' % USER.encode(), reply.body, form)

    def test_a_filed_organisation_is_served_from_then_on(self):
        server, client = self.start()
        filed = b'<UserOrg user="%s"><Org coding="001002" name="East"/></UserOrg>' % USER.encode()
        server.command("userorg %s %s" % (USER, base64.b64encode(filed).decode()))
        self.assertEqual(filed, client.exchange("cuGetFile", 5, "type=101").body)
        self.assertNotEqual(filed, client.exchange("cuGetFile", 6, "type=100").body, "another kind")

    def test_a_filing_that_does_not_read_is_not_taken(self):
        server, client = self.start()
        before = client.exchange("cuGetFile", 5, "type=101").body
        for line in ("userorg %s !!!" % USER, "userorg %s" % USER):
            server.proc.stdin.write((line + "\n").encode())
            server.proc.stdin.flush()
        server.command("userorg nobody %s" % base64.b64encode(b"<UserOrg/>").decode())
        self.assertEqual(before, client.exchange("cuGetFile", 6, "type=101").body)

    def test_before_login_nothing_is_served(self):
        server, _ = self.start()
        other = server.connect()
        self.addCleanup(other.close)
        self.assertNotEqual(200, other.exchange("cuGetFile", 5, "type=101").status)


if __name__ == "__main__":
    unittest.main()
