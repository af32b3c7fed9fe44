"""The further families' answers of the stand-in (pictures, the user's own
password, lot points, time templates, alarm-type lists, customers), in the
forms the client's readers take, and their refusals with the platform's
codes."""

import re
import subprocess
import unittest

from test_cms_server import PASSWORD, logged_in_client

BAD_REQUEST, REFUSED = 400, 423


class FurtherAnswersTest(unittest.TestCase):
    def start(self):
        client, login = logged_in_client(self)
        self.user_id = login.element("id")
        return client

    def assert_well_formed(self, text):
        result = subprocess.run(["xmllint", "--noout", "-"], input=text, capture_output=True, timeout=30)
        self.assertEqual(0, result.returncode, result.stderr)

    def test_picture_gets_a_fresh_id_and_needs_its_device_and_address(self):
        client = self.start()
        first = client.exchange("UploadPicture", 5, "deviceId=1000001&picUrl=http://p/1.jpg")
        second = client.exchange("UploadPicture", 6, "deviceId=1000001&picUrl=http://p/2.jpg")
        self.assertEqual(200, first.status)
        ids = [int(re.fullmatch(rb"dbId=(\d+)", r.body).group(1)) for r in (first, second)]
        self.assertEqual(ids[0] + 1, ids[1])
        self.assertEqual(BAD_REQUEST, client.exchange("UploadPicture", 7, "picUrl=http://p/3.jpg").status)

    def test_password_change_checks_the_user_and_the_old_password(self):
        client = self.start()
        self.assertEqual(BAD_REQUEST, client.exchange(
            "CU_UserPwdUpdate", 5, "userId=1&oldPwd=%s&newPwd=n" % PASSWORD).status)
        self.assertEqual(REFUSED, client.exchange(
            "CU_UserPwdUpdate", 6, "userId=%s&oldPwd=wrong&newPwd=n" % self.user_id).status)
        self.assertEqual(200, client.exchange(
            "CU_UserPwdUpdate", 7, "userId=%s&oldPwd=%s&newPwd=fresh" % (self.user_id, PASSWORD)).status)
        _, again = client.digest_login(password="fresh", first_sequence=8)
        self.assertEqual(200, again.status, "the new password logs in")

    def test_lot_points_name_the_lot_asked_for(self):
        client = self.start()
        reply = client.exchange("cuQueryLogPoints", 5, "south")
        self.assertEqual(b'<LotPoints lot="south"><Point id="C3"/></LotPoints>', reply.body)
        self.assert_well_formed(reply.body)
        self.assertEqual(BAD_REQUEST, client.exchange("cuQueryLogPoints", 6, "").status)

    def test_time_templates_come_in_the_large_body_form(self):
        client = self.start()
        reply = client.exchange("datetimeTempQuery", 5, "id=0")
        length = int(re.match(rb"paramsLen=(\d+)&paramsData=", reply.body).group(1))
        start = reply.body.index(b"&paramsData=") + len(b"&paramsData=")
        params = reply.body[start:start + length]
        self.assertEqual(b"&size=0&data=", reply.body[start + length:])
        self.assert_well_formed(params)
        self.assertEqual([b"1", b"2"], re.findall(rb"<DTIId>(\d+)</DTIId>", params))
        one = client.exchange("datetimeTempQuery", 6, "id=2")
        self.assertEqual([b"2"], re.findall(rb"<DTIId>(\d+)</DTIId>", one.body))
        self.assertEqual(BAD_REQUEST, client.exchange("datetimeTempQuery", 7, "id=x").status)

    def test_alarm_type_lists_answer_their_own_command(self):
        client = self.start()
        for sequence, (command, key) in enumerate((("ShowLevelAlarmType", "AlarmTypeId"),
                                                   ("CustomAlarmType", "AlarmTypeInfo"),
                                                   ("SystemAlarmType", "AlarmTypeInfo")), 5):
            reply = client.exchange("cuOption", sequence, '<?xml version="1.0"?>\n<%s/>\n' % command)
            self.assertEqual(200, reply.status, command)
            self.assert_well_formed(reply.body)
            self.assertIn(b"<%s>" % command.encode(), reply.body)
            self.assertIsNotNone(reply.element(key), command)

    def test_customers_and_contacts_belong_to_the_user_asking(self):
        client = self.start()
        customer = client.exchange("CU_QueryCustomer", 5, "id=1&customerCode=C-100&userId=%s" % self.user_id)
        self.assertEqual(b'<Customers><Customer code="C-100" name="city bakery"/></Customers>', customer.body)
        unknown = client.exchange("CU_QueryCustomer", 6, "id=1&customerCode=C-999&userId=%s" % self.user_id)
        self.assertEqual(b"<Customers/>", unknown.body, "an unknown customer: an empty list")
        contacts = client.exchange("CU_QueryContact", 7, "id=1&customerId=C-100&userId=%s" % self.user_id)
        self.assertIn(b'phone="13800000001"', contacts.body)
        self.assertEqual(BAD_REQUEST, client.exchange(
            "CU_QueryCustomer", 8, "id=1&customerCode=C-100&userId=1").status)
        self.assertEqual(BAD_REQUEST, client.exchange("CU_QueryContact", 9, "id=1&userId=%s" % self.user_id).status)


if __name__ == "__main__":
    unittest.main()
