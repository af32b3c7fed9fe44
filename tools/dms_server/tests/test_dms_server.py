"""Drives the stand-in device-management server over a real loopback socket."""

import json
import os
import re
import sys
import unittest
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "cfl_standin"))

from cfl_testing import ServerProcess, reply, request  # noqa: E402

SERVER = os.path.join(HERE, "..", "dms_server.py")
CONNECT = "clientid=7&extend=1&clientname=alice&token=0"
# The devices the tests' server manages, and a request of each PTZ operation
# it takes for them.
DEVICES = "dev1:1/2 dev2:1 dev7:1"
PTZ = {"cuPtz": "id=dev1&channelno=1&direct=3&stepX=4&stepY=4&stop=0",
       "cuCameraOperation": "id=dev1&channelno=1&operation=2&type=1&step=5&stop=0",
       "cuSit": "devid=dev1&channelno=1&pointX=1",
       "cuPrePoint": "devid=dev1&channelno=1&point=2&type=1",
       "cuHeartbeat": "",
       "cuPtzArrange": "id=dev1&channelno=1"}


def element(pdu, name):
    match = re.search(r"<%s>([^<]*)</%s>" % (name, name), pdu.body.decode("utf-8"))
    return match.group(1) if match else None


class DmsServerTest(unittest.TestCase):
    def setUp(self):
        self.server = ServerProcess(SERVER, "--devices", DEVICES)
        self.addCleanup(self.server.stop)
        self.client = self.server.connect()
        self.addCleanup(self.client.close)

    def confirm(self):
        answer = self.client.exchange("cuConnectToDMS", 1, CONNECT)
        self.assertEqual(answer.status, 200)
        return answer

    def test_confirmation_gives_a_session_and_opens_the_other_operations(self):
        self.assertEqual(self.client.exchange("cuPtz", 1, "direct=3").status, 401)
        first = self.confirm()
        self.assertEqual(element(first, "session"), "1")
        for operation, form in PTZ.items():
            with self.subTest(operation=operation):
                self.assertEqual(self.client.exchange(operation, 2, form).status, 200)
        line = self.server.lines_of("cuConnectToDMS")[0]
        self.assertEqual(line["fields"]["clientname"], "alice")
        self.assertEqual(line["fields"]["clientid"], "7")

    def test_connect_without_a_client_id_is_refused(self):
        self.assertEqual(self.client.exchange("cuConnectToDMS", 1, "extend=1").status, 400)
        self.assertEqual(self.client.exchange("cuPtz", 2, "direct=3").status, 401)

    def test_a_refused_confirmation_confirms_nobody_and_unfault_forgets_the_told_rules(self):
        for status in (403, 500):
            with self.subTest(status=status):
                self.server.command("fault cuConnectToDMS:status=%d" % status)
                self.assertEqual(self.client.exchange("cuConnectToDMS", 1, CONNECT).status, status)
                self.assertEqual(self.server.logins(), (1, 0))
                self.assertEqual(self.client.exchange("cuPtz", 2, PTZ["cuPtz"]).status, 401)
                self.server.command("unfault")
        self.confirm()
        self.assertEqual(self.server.logins(), (1, 1))

    def test_lock_answers_524_with_the_holder_until_unlocked(self):
        self.confirm()
        self.server.command("lock bob 5")
        for operation in ("cuPtz", "cuPtzArrange"):
            answer = self.client.exchange(operation, 3, PTZ[operation])
            self.assertEqual((answer.status, element(answer, "clientname"), element(answer, "level")),
                             (524, "bob", "5"), operation)
        self.server.command("unlock")
        self.assertEqual(self.client.exchange("cuPtz", 4, PTZ["cuPtz"]).status, 200)

    def test_refuse_silence_and_drop(self):
        self.confirm()
        self.server.command("refuse cuPtz 500")
        self.assertEqual(self.client.exchange("cuPtz", 2, PTZ["cuPtz"]).status, 500)
        self.assertEqual(self.client.exchange("cuPtz", 3, PTZ["cuPtz"]).status, 200)
        self.server.command("fault cuCameraOperation#1:silent")
        self.client.send(request("cuCameraOperation", 4, PTZ["cuCameraOperation"]))
        # The journal line comes when the server has taken the request (on a
        # loaded machine, maybe later than any fixed wait); no answer follows.
        self.assertTrue(self.server.wait_for(lambda: self.server.lines_of("cuCameraOperation")))
        self.assertEqual(self.server.lines_of("cuCameraOperation")[0]["note"], "silent")
        self.assertIsNone(self.client.pdu(timeout=0.5))
        self.server.command("drop")
        self.assertIsNone(self.client.pdu(timeout=2.0))

    def test_pushes_reach_confirmed_clients_and_their_answers_are_journaled(self):
        stranger = self.server.connect()
        self.addCleanup(stranger.close)
        self.confirm()
        self.server.command("push cuPtzNotify msgtype=1&level=2&channelno=1&id=dev1&clientname=bob")
        pushed = self.client.pdu()
        self.assertEqual((pushed.operation, pushed.form()["clientname"]), ("cuPtzNotify", "bob"))
        self.assertIsNone(stranger.pdu(timeout=0.3))
        self.client.send(reply(200, pushed))
        self.assertTrue(self.server.wait_for(lambda: self.server.lines_of("cuPtzNotify", "reply")))

    def test_option_replies_carry_the_told_parameters(self):
        self.confirm()
        self.server.command("option DeviceInfo SN=42&DevId=dev1")
        cases = [("DeviceInfo", {"SN": "42", "DevId": "dev1"}), ("SoftGet", {})]
        for command, params in cases:
            with self.subTest(command=command):
                answer = self.client.exchange("cuOption", 5, '<?xml version="1.0"?>\n<%s>\n\t<DevId>dev1</DevId>\n</%s>\n'
                                              % (command, command))
                text = answer.body.decode("utf-8")
                self.assertRegex(text, r"<%s[ >]" % command)
                self.assertEqual(dict(re.findall(r"<(\w+)>([^<]*)</\1>", text)), params)
        self.assertEqual([line["fields"]["command"] for line in self.server.lines_of("cuOption")],
                         ["DeviceInfo", "SoftGet"])

    def test_an_alarm_input_switch_untold_answers_the_asked_state_of_each_input(self):
        self.confirm()
        cases = [("AlarmInEnable", "2", {"Channel0": "1", "Channel1": "1"}),
                 ("AlarmInDisable", "1", {"Channel0": "0"}),
                 ("AlarmInEnable", "x", {})]
        for status, count, states in cases:
            with self.subTest(status=status, count=count):
                body = ('<?xml version="1.0"?>\n<SetDevAlarmInStatus><DevId>dev1</DevId><ChnNum>%s</ChnNum>'
                        '<Status>%s</Status></SetDevAlarmInStatus>\n' % (count, status))
                text = self.client.exchange("cuOption", 6, body).body.decode("utf-8")
                self.assertEqual(dict(re.findall(r"<(\w+)>([^<]*)</\1>", text)), states)

    def test_json_replies_carry_the_told_result(self):
        self.confirm()
        self.server.command('json dmsFishEye.Control {"ok": 1}')
        self.server.command('json P_GetCombinedChnl {"compmode": 4, "compdetail": [1, 2]}')
        control = {"method": "dmsFishEye.Control", "id": 9,
                   "params": {"DevID": "dev1", "ChannelNo": 1, "FishEyeChannel": 2, "Command": 2, "WindowId": 3,
                              "Param1": 4}}
        answer = self.client.exchange("generalJsonTransport", 2, json.dumps(control))
        self.assertEqual(json.loads(answer.body), {"id": 9, "method": "dmsFishEye.Control", "result": {"ok": 1}})
        document = '{"_head": {"cmd": "P_GetCombinedChnl", "devId": "dev1"}, "common": {"chId": 3}}'
        answer = self.client.exchange("generalJsonForDMS", 3, document)
        self.assertEqual(json.loads(answer.body), {"_head": {"cmd": "P_GetCombinedChnl", "devId": "dev1"},
                                                   "common": {"chId": 3},
                                                   "response": {"compmode": 4, "compdetail": [1, 2]}})
        line = self.server.lines_of("generalJsonForDMS")[0]
        self.assertEqual((line["fields"]["_head.cmd"], line["fields"]["common.chId"]), ("P_GetCombinedChnl", 3))
        for operation, text in (("generalJsonForDMS", '{"common": {}}'), ("generalJsonTransport", "not json")):
            with self.subTest(operation=operation):
                self.assertEqual(self.client.exchange(operation, 4, text).status, 400)

    def test_a_server_started_alone_manages_the_central_stand_ins_devices(self):
        server = ServerProcess(SERVER)
        self.addCleanup(server.stop)
        client = server.connect()
        self.addCleanup(client.close)
        self.assertEqual(200, client.exchange("cuConnectToDMS", 1, CONNECT).status)
        for device, status in (("1000001", 200), ("1000003", 200), ("1000004", 400), ("dev1", 400)):
            form = "id=%s&channelno=1&direct=3&stepX=4&stepY=4&stop=0" % device
            self.assertEqual(status, client.exchange("cuPtz", 2, form).status, device)
        server.command("devices dev1:1")
        self.assertEqual(200, client.exchange("cuPtz", 3, PTZ["cuPtz"]).status, "told devices replace them")
        self.assertEqual(400, client.exchange("cuPtz", 4, PTZ["cuPtz"].replace("dev1", "1000001")).status)

    def test_ptz_values_are_the_bytes_and_flags_the_server_takes(self):
        self.confirm()
        cases = [("cuPtz", "direct", "255", 200), ("cuPtz", "direct", "256", 400), ("cuPtz", "direct", "99999", 400),
                 ("cuPtz", "direct", "up", 400), ("cuPtz", "stepX", "zz", 400), ("cuPtz", "stepY", "", 400),
                 ("cuPtz", "stepX", "-1", 400), ("cuPtz", "stop", "2", 400),
                 ("cuCameraOperation", "operation", "300", 400), ("cuCameraOperation", "type", "x", 400),
                 ("cuCameraOperation", "step", "256", 400), ("cuCameraOperation", "stop", "1", 200),
                 ("cuCameraOperation", "stop", "5", 400),
                 ("cuPrePoint", "point", "256", 400), ("cuPrePoint", "type", "4", 200), ("cuPrePoint", "type", "", 400)]
        for operation, key, value, status in cases:
            with self.subTest(operation=operation, key=key, value=value):
                form = re.sub(r"(^|&)%s=[^&]*" % key, r"\1%s=%s" % (key, value), PTZ[operation])
                self.assertEqual(self.client.exchange(operation, 2, form).status, status)

    def test_told_devices_make_ptz_options_and_fish_eye_name_them(self):
        self.confirm()
        self.server.command("devices dev1:1/2 dev2:1")
        cases = [("id=dev1&channelno=2&direct=3&stepX=1&stepY=1&stop=0", 200),
                 ("id=dev3&channelno=1&direct=3&stepX=1&stepY=1&stop=0", 400),
                 ("id=dev2&channelno=2&direct=3&stepX=1&stepY=1&stop=0", 400),
                 ("id=dev1&channelno=1&direct=up&stepX=1&stepY=1&stop=0", 400),
                 ("id=dev1&channelno=1&direct=3&stepX=1&stepY=1&stop=2", 400)]
        for form, status in cases:
            with self.subTest(form=form):
                self.assertEqual(self.client.exchange("cuPtz", 3, form).status, status)
        option = '<?xml version="1.0"?>\n<QueryAlarmInEnableStatus><DevId>%s</DevId><Channel>%s</Channel></QueryAlarmInEnableStatus>\n'
        for device, channel, status in (("dev1", "2", 200), ("dev2", "2", 400), ("dev7", "1", 400)):
            with self.subTest(device=device, channel=channel):
                self.assertEqual(self.client.exchange("cuOption", 4, option % (device, channel)).status, status)
        fish = {"method": "dmsFishEye.Control", "id": 1,
                "params": {"DevID": "dev2", "ChannelNo": 1, "FishEyeChannel": 1, "Command": 2, "WindowId": 3,
                           "Param1": 4}}
        self.assertEqual(self.client.exchange("generalJsonTransport", 5, json.dumps(fish)).status, 200)
        for change in ({"DevID": "dev5"}, {"Command": "2"}, {"WindowId": None}, {"FishEyeChannel": 2}):
            with self.subTest(change=change):
                wrong = dict(fish, params=dict(fish["params"], **change))
                self.assertEqual(self.client.exchange("generalJsonTransport", 6, json.dumps(wrong)).status, 400)
        for document, status in (({"method": "dms.Echo", "id": 2, "params": {"DevID": "dev1"}}, 200),
                                 ({"method": "dms.Echo", "id": 2, "params": {"DevID": "dev4"}}, 400),
                                 ({"method": "", "id": 2}, 400), ({"id": 2, "params": {}}, 400),
                                 ({"method": "dms.Echo", "id": 2, "params": [1]}, 400)):
            with self.subTest(document=document):
                self.assertEqual(self.client.exchange("generalJsonTransport", 7, json.dumps(document)).status,
                                 status)
        for form, status in (("id=dev1&channelno=2&focuseControl=1&zoom=2.5&focus=0.75", 200),
                             ("id=dev1&channelno=3&focuseControl=1&zoom=2.5&focus=0.75", 400),
                             ("id=dev1&channelno=2&focuseControl=1&zoom=near&focus=0.75", 400)):
            with self.subTest(form=form):
                self.assertEqual(self.client.exchange("focuseControl", 8, form).status, status)

    def test_told_devices_make_ptz_and_searches_name_them(self):
        self.confirm()
        self.server.command("devices dev1:1/2")
        for operation, form, status in (("cuSit", "devid=dev1&channelno=2&pointX=1", 200),
                                        ("cuSit", "devid=dev1&channelno=4&pointX=1", 400),
                                        ("cuPrePoint", "devid=dev9&channelno=1&point=2&type=1", 400),
                                        ("cuCameraOperation", PTZ["cuCameraOperation"], 200),
                                        ("CU_DetectFace", "_devId=dev9&_picWidth=1", 400),
                                        ("CU_DoFindFace", "_devId=dev1&_querySequence=1", 400)):
            with self.subTest(operation=operation, form=form):
                self.assertEqual(self.client.exchange(operation, 2, form).status, status)
        started = self.client.exchange("CU_StartFindFace", 3, "_devId=dev1&chnId=1")
        search = dict(pair.split("=") for pair in started.body.decode("utf-8").split("&"))["_querySequence"]
        steps = (("CU_DoFindFace", 200), ("CU_StopFindFace", 200), ("CU_DoFindFace", 400), ("CU_StopFindFace", 400))
        for operation, status in steps:
            with self.subTest(step=operation, status=status):
                answer = self.client.exchange(operation, 4, "_devId=dev1&_querySequence=%s" % search)
                self.assertEqual(answer.status, status)

    def test_the_lens_reads_back_what_was_set_on_its_channel(self):
        self.confirm()
        self.assertEqual(self.client.exchange("focuseControl", 2, "id=dev1&channelno=2&zoom=2.5&focus=0.75").status,
                         200)
        for form, zoom, focus in (("id=dev1&channelno=2", "2.500000", "0.750000"),
                                  ("id=dev1&channelno=1", "1.500000", "0.250000")):
            with self.subTest(form=form):
                answer = ElementTree.fromstring(self.client.exchange("getFocuseControlValue", 3, form).body)
                self.assertEqual((answer.findtext("zoom"), answer.findtext("focus"), answer.findtext("statue")),
                                 (zoom, focus, "3"))

    def test_a_channel_view_is_set_by_the_values_sent_and_answered_whole(self):
        self.confirm()
        self.server.command("devices dev1:1/2")

        def view(sequence, device, channel, values=()):
            params = "".join("<%s>%s</%s>" % (name, value, name) for name, value in
                             (("DevId", device), ("ChannelNO", channel)) + tuple(values))
            return self.client.exchange("cuOption", sequence,
                                        '<?xml version="1.0"?>\n<ChnViewInfoSet>%s</ChnViewInfoSet>\n' % params)

        self.assertEqual(view(2, "dev1", "2", (("ViewAzimuth", "90"),)).status, 200)
        # A request without values asks; the set channel keeps its azimuth,
        # the other channel has the device's own view.
        for channel, values in (("2", ("30", "60", "90")), ("1", ("30", "60", "0"))):
            with self.subTest(channel=channel):
                answer = view(3, "dev1", channel)
                document = ElementTree.fromstring(answer.body)
                self.assertEqual(document.tag, "ChnViewInfoResponse")
                self.assertEqual((document.findtext("DevId"), document.findtext("ChannelNO")), ("dev1", channel))
                self.assertEqual(tuple(document.findtext(name) for name in ("Distance", "ViewAngle", "ViewAzimuth")),
                                 values)
        for device, channel, values in (("dev1", "3", ()), ("dev2", "1", ()), ("dev1", "", ()),
                                        ("dev1", "2", (("Distance", "far"),))):
            with self.subTest(device=device, channel=channel, values=values):
                self.assertEqual(view(4, device, channel, values).status, 400)
        self.assertEqual(ElementTree.fromstring(view(5, "dev1", "2").body).findtext("Distance"), "30",
                         "a refused request sets nothing")

    def test_ptz_configuration_is_kept_per_device_and_channel(self):
        self.confirm()
        xml = "Content-Type: text/xml\r\n"

        def document(root="PtzCfgInfo", device="dev1", channel="2", cfg="&lt;plan a=\"1\"&gt; &amp;"):
            return ('<?xml version="1.0" encoding="UTF-8"?>\n<%s>\n\t<devCode>%s</devCode>\n'
                    "\t<channelNo>%s</channelNo>\n\t<cfg>%s</cfg>\n</%s>\n" % (root, device, channel, cfg, root))
        self.assertEqual(self.client.exchange("cuSetPtzCfg", 2, document(), headers=xml).status, 200)
        answer = self.client.exchange("cuGetPtzCfg", 3, "devCode=dev1&channelNo=2")
        self.assertEqual(answer.body.decode("utf-8"), '<plan a="1"> &', "the text as stored, unescaped")
        self.assertEqual(answer.headers.get("content-type"), "application/octet-stream")
        self.assertEqual(self.client.exchange("cuGetPtzCfg", 4, "devCode=dev1&channelNo=1").body, b"")
        refused = (("another root", document(root="body"), xml), ("not text/xml", document(), ""),
                   ("a channel the device lacks", document(channel="3"), xml),
                   ("a device not served", document(device="dev9"), xml),
                   ("no document", "devCode=dev1&channelNo=2", xml),
                   ("the items out of order", document().replace("<devCode>dev1</devCode>", "")
                    .replace("</cfg>", "</cfg><devCode>dev1</devCode>"), xml))
        for what, body, headers in refused:
            with self.subTest(what=what):
                self.assertEqual(self.client.exchange("cuSetPtzCfg", 5, body, headers=headers).status, 400)
        self.assertEqual(self.client.exchange("cuGetPtzCfg", 6, "devCode=dev1&channelNo=2").body.decode("utf-8"),
                         '<plan a="1"> &', "a refused document stores nothing")

    def test_clients_are_counted_on_command(self):
        second = self.server.connect()
        self.addCleanup(second.close)
        self.confirm()
        self.server.command("clients")
        self.assertEqual(self.server.lines_of("")[-1]["fields"]["clients"], 2)
        second.close()
        self.assertTrue(self.server.wait_for(lambda: (self.server.command("clients") or True) and
                                             self.server.lines_of("")[-1]["fields"]["clients"] == 1))

    def test_logins_count_the_confirmed_clients(self):
        counts = self.server.logins
        second = self.server.connect()
        self.addCleanup(second.close)
        self.assertEqual(self.client.exchange("cuPtz", 1, "direct=3").status, 401)
        self.assertTrue(self.server.wait_for(lambda: counts() == (2, 0)), "connected, not confirmed")
        self.confirm()
        self.assertEqual(counts(), (2, 1))
        self.client.close()
        self.assertTrue(self.server.wait_for(lambda: counts() == (1, 0)), "a closed connection's session is down")

    def test_interrogation_and_lens_replies_are_the_documents_clients_read(self):
        self.confirm()
        cases = [
            ("CU_GetDevBurnerInfo", "_deviceId=dev1", "DevBurnerInfo", {"count": "2"}),
            ("cuQPersonCount", "id=dev1&querySession=1", "PersonInfo", {"count": "2"}),
            ("CU_GetEncodePlan", "_devId=dev7&_channel=1", "EncodeInfo", {}),
            ("CU_GetDevBurnerCDState", "_deviceId=dev1&_burnerId=0", "body", {}),
            ("getFocuseControlValue", "id=dev1&channelno=2", "body", {}),
        ]
        for operation, form, root, attributes in cases:
            with self.subTest(operation=operation):
                answer = self.client.exchange(operation, 2, form)
                self.assertEqual(answer.status, 200)
                document = ElementTree.fromstring(answer.body)
                self.assertEqual(document.tag, root)
                for name, value in attributes.items():
                    self.assertEqual(document.get(name), value)
        plan = ElementTree.fromstring(self.client.exchange("CU_GetEncodePlan", 3, "_devId=dev7").body)
        self.assertEqual(plan.find("DevId").get("id"), "dev7")
        self.assertEqual([e.get("type") for e in plan.iter("Encode")], ["H264", "H265"])
        state = ElementTree.fromstring(self.client.exchange("CU_GetDevBurnerCDState", 4, "_deviceId=dev1").body)
        self.assertEqual([int(e.text) for e in state], list(range(1, 14)))
        face = self.client.exchange("CU_DetectFace", 5, "_devId=dev1&picDataLen=4&picData=SlBF")
        self.assertEqual(face.body, b"count=15&data=face-of-picture")

    def test_burn_header_attributes_are_journaled_without_the_password(self):
        self.confirm()
        document = ('<?xml version="1.0"?><BurnerInfo><CaseNo caseNo="C &amp; 1" />'
                    '<Password password="s3cret" /></BurnerInfo>')
        self.assertEqual(self.client.exchange("CU_SetDevBurnerInfo", 2, document).status, 200)
        fields = self.server.lines_of("CU_SetDevBurnerInfo")[0]["fields"]
        self.assertEqual(fields["CaseNo.caseNo"], "C & 1")
        self.assertEqual(fields["Password.password"], "***")
        self.assertNotIn("s3cret", self.server.journal_text())

    def test_journal_hides_tokens(self):
        self.client.exchange("cuConnectToDMS", 1, "clientid=7&extend=1&clientname=a&token=9876")
        self.assertNotIn("9876", self.server.journal_text())


if __name__ == "__main__":
    unittest.main()
