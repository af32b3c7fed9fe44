"""The stand-in's device texts, traffic payloads, OSD templates and text
messages: kept as sent, refused as the platform would."""

import unittest

from test_cms_server import LoggedInTestCase


class NoticeAnswersTest(LoggedInTestCase):
    def test_traffic_payloads_need_their_kind_and_length(self):
        for body, status in (("type=200&count=3&data=abc", 200), ("type=202&count=2&data=ab", 200),
                             ("type=201&count=3&data=abc", 400), ("type=200&count=9&data=abc", 400)):
            self.assertEqual(status, self.ask("TrafficMsg", body).status, body)

    def test_osd_templates_are_added_then_changed(self):
        self.assertEqual(b"tgID=301", self.ask("CU_OSD_Operation", "type=1&tgID=4294967295&name=n&msgtype=1&content=c&memo=").body)
        self.assertEqual(b"tgID=301", self.ask("CU_OSD_Operation", "type=2&tgID=301&name=m&msgtype=1&content=c&memo=").body)
        self.assertEqual(404, self.ask("CU_OSD_Operation", "type=2&tgID=9&name=m&msgtype=1&content=c&memo=").status)

    def test_saved_texts_are_found_by_device_and_span(self):
        save = "id=0&userId=1&msgtype=2&content=hi&deviceCode=D1&devName=gate&phone=139&time=%d&IsSucceed=0&IsDelivery=0"
        self.assertEqual(400, self.ask("CU_SaveSMS", (save % 100).replace("msgtype=2", "msgtype=1")).status)
        self.ask("CU_SaveSMS", save % 100)
        self.ask("CU_SaveSMS", save % 500)
        reply = self.ask("CU_Query_SMS", "type=0&begintime=50&endtime=200&deviceCode=D1")
        self.assertEqual(b'<SMSList><SMS deviceCode="D1" phone="139" time="100" content="hi"/></SMSList>', reply.body)


if __name__ == "__main__":
    unittest.main()
