"""The stand-in's areas, recording control, server information, domains,
news, phone subscriptions and users' stored files: what each answers, and
what it refuses as the platform would (wrong counts, unknown ids, another
user's id, a channel the device lacks)."""

import json
import re
import unittest

from test_cms_server import logged_in_client

BAD_REQUEST, NOT_FOUND = 400, 404


def sized_xml(body):
    match = re.fullmatch(rb"size=(\d+)&xml=(.*)", body, re.S)
    assert match and int(match.group(1)) == len(match.group(2)), body
    return match.group(2)


class ExtraAnswersTest(unittest.TestCase):
    def start(self):
        client, login = logged_in_client(self)
        self.user_id = login.element("id")
        return client

    def test_areas_are_added_changed_read_and_deleted(self):
        client = self.start()
        added = client.exchange("cuSaveAreaInfo", 5, "type=2&id=&attribute=A&name=N&speed=60&carLimit=5&count=3"
                                "&Radius=0.000000&startTime=&endtime=&OverSpeedTime=0&AreaAttr=0&data=xyz")
        self.assertEqual(200, added.status)
        new_id = re.search(rb"<id>(\w+)</id>", added.body).group(1).decode()
        self.assertIn(('id="%s"' % new_id).encode(), sized_xml(client.exchange("cuLoadAreaInfo", 6,
                                                                                 "AreaReqType=0&type=0").body))
        self.assertEqual(b"<Points>xyz</Points>",
                         sized_xml(client.exchange("cuGetAreaPoints", 7, "id=" + new_id).body))
        # A count that is not the payload's length, and a change of no area.
        self.assertEqual(BAD_REQUEST, client.exchange("cuSaveAreaInfo", 8, "type=2&id=&name=N&count=9&data=xyz").status)
        self.assertEqual(BAD_REQUEST, client.exchange("cuSaveAreaInfo", 9, "type=2&id=Z9&name=N&count=0&data=").status)
        self.assertEqual(200, client.exchange("cuSaveAreaInfo", 10, "type=2&id=%s&name=M&count=0&data=" % new_id).status)
        # Deletes take "$"-ended ids of known areas only.
        self.assertEqual(BAD_REQUEST, client.exchange("cuDeleteAreaInfo", 11, "id=" + new_id).status)
        self.assertEqual(200, client.exchange("cuDeleteAreaInfo", 12, "id=%s$" % new_id).status)
        self.assertEqual(BAD_REQUEST, client.exchange("cuGetAreaPoints", 13, "id=" + new_id).status)
        # Relations are kept as uploaded.
        self.assertEqual(200, client.exchange("cuModifyDevAreaInfos", 14, "count=6&data=<R a/>").status)
        self.assertEqual(b"<R a/>", sized_xml(client.exchange("cuGetDeviceAreaRelation", 15, "useless=").body))

    def test_recordings_need_a_channel_of_the_tree_and_stop_what_started(self):
        client = self.start()
        self.assertEqual(BAD_REQUEST, client.exchange(
            "cuStartRecord", 5, "channelno=2&devid=1000001&streamtype=1&recTime=43200").status)
        self.assertEqual(BAD_REQUEST, client.exchange(
            "cuStartRecord", 6, "channelno=1&devid=9&streamtype=1&recTime=43200").status)
        self.assertEqual(BAD_REQUEST, client.exchange("cuStopRecord", 7, "channelno=1&devid=1000001&streamType=1").status)
        started = client.exchange("cuStartRecord", 8, "channelno=1&devid=1000001&streamtype=1&recTime=43200")
        stopped = client.exchange("cuStopRecord", 9, "channelno=1&devid=1000001&streamType=1")
        self.assertEqual((200, 200), (started.status, stopped.status))
        self.assertEqual(started.element("id"), stopped.element("id"))

    def test_server_information_answers_the_server_asked_for(self):
        client = self.start()
        status = client.exchange("GetServersStatus", 5, "level=1&domainID=100")
        self.assertEqual(5, status.body.count(b"<Server>"))
        self.assertEqual(BAD_REQUEST, client.exchange("GetServersStatus", 6, "level=1&domainID=7").status)
        one = client.exchange("GetServerDesc", 7, "serverCode=4001&serverType=4&domainID=100")
        self.assertEqual(1, one.body.count(b"<Server>"))
        self.assertIn(b"<code>4001</code>", one.body)
        self.assertEqual(NOT_FOUND, client.exchange("GetServerDesc", 8, "serverCode=4001&serverType=1&domainID=100").status)
        self.assertEqual(200, client.exchange("RestartServer", 9, "serverCode=1601&serverType=16&domainID=100").status)
        self.assertEqual(NOT_FOUND, client.exchange("RestartServer", 10, "serverCode=1&serverType=16&domainID=100").status)

    def test_news_domains_and_subscriptions(self):
        client = self.start()
        self.assertEqual(b'<News><Item type="2">drill at noon</Item></News>',
                         client.exchange("CU_GetNews", 5, "_type=2&_new=").body)
        self.assertEqual(3, client.exchange("CUGetAllDomainInfo", 6, "").body.count(b"<Domain "))
        form = "userId=%s&phoneId=p1&appId=1&push_type=fcm&is_subscribe=1&language=&timefmt=&dbOper=0"
        self.assertEqual(200, client.exchange("cuPhoneSubscribe", 7, form % self.user_id).status)
        self.assertEqual(BAD_REQUEST, client.exchange("cuPhoneSubscribe", 8, form % "1").status)

    def test_stored_files_and_the_database_type_name_the_user(self):
        client = self.start()
        own = client.exchange("cuGetFile", 5, "id=%s&type=307&compresstype=0&filename=A1&_orgCode=" % self.user_id)
        self.assertEqual(b'<?xml version="1.0"?>\n<File type="307" name="A1">area time ranges</File>\n', own.body)
        self.assertEqual(BAD_REQUEST, client.exchange("cuGetFile", 6, "id=1&type=21&compresstype=0").status)
        self.assertEqual(b"3", re.search(rb"<DB_TYPE>(\d+)</DB_TYPE>", client.exchange(
            "GetUserAuthority", 7, "id=%s&type=3" % self.user_id).body).group(1))
        self.assertEqual(BAD_REQUEST, client.exchange("GetUserAuthority", 8, "id=1&type=3").status)

    def test_json_methods_echo_their_parameters_or_name_the_wrong_one(self):
        client = self.start()
        good = client.exchange("generalJsonTransport", 5, json.dumps(
            {"method": "user.QueryLineInfo", "id": 1, "params": {"UserID": self.user_id}}))
        self.assertEqual({"count": 1, "params": {"UserID": self.user_id}}, json.loads(good.body)["result"])
        for params in ({"UserID": "1"}, {}):
            with self.subTest(params=params):
                bad = client.exchange("generalJsonTransport", 6, json.dumps(
                    {"method": "user.QueryLineInfo", "id": 2, "params": params}))
                self.assertEqual("bad UserID", json.loads(bad.body)["error"])
        wrong_kind = client.exchange("generalJsonTransport", 7, json.dumps(
            {"method": "user.querrySensitiveRec", "id": 3, "params": {"UserID": "4"}}))
        self.assertEqual("bad UserID", json.loads(wrong_kind.body)["error"])

    def test_alarm_business_queries_name_the_user_and_page_the_customers(self):
        client = self.start()
        page = "defendFlag=1&orgCode=&customerCode=&customerType=0&beginTime=0&endTime=0&beginIndex=%d&endIndex=%d&userId=%s"
        second = client.exchange("CU_QueryDefendCustomer", 5, page % (1, 1, self.user_id))
        self.assertEqual(b'<Customers><Customer code="C-200" name="river school" flag="1"/></Customers>', second.body)
        self.assertEqual(BAD_REQUEST, client.exchange("CU_QueryDefendCustomer", 6, page % (2, 1, self.user_id)).status)
        self.assertEqual(BAD_REQUEST, client.exchange("CU_QueryOnlineCustomer", 7, page % (0, 1, self.user_id)).status,
                         "the online list's flag has its own key")
        hosts = client.exchange("CU_QueryVideoAlarmDevice", 8, "id=-1&deviceId=1000001&userId=%s" % self.user_id)
        self.assertEqual(2, hosts.body.count(b"<Host "))
        self.assertEqual(BAD_REQUEST, client.exchange("CU_QueryVideoAlarmDevice", 9, "id=-1&deviceId=1000001&userId=1").status)


if __name__ == "__main__":
    unittest.main()
