"""The stand-in's commands between clients and talk logs: what it takes
from a document and what it refuses, as the real platform would."""

import unittest

from test_cms_server import USER, logged_in_client


def command(name, sender, receiver, grade="7", **more):
    children = [("from", sender), ("to", receiver), ("grade", grade)] + sorted(more.items())
    return "<%s>%s</%s>" % (name, "".join("<%s>%s</%s>" % (k, v, k) for k, v in children), name)


def talk_log(user, start=100, end=160, camera="1000001$1$0$1", **attributes):
    values = {"_talktype": "-1", "_starttime": str(start), "_endtime": str(end), "_nUserId": str(user),
              "_nTalkCount": "0", "_nAudioType": "1", "_nResult": "1", "_message": "hi"}
    values.update(attributes)
    text = " ".join('%s="%s"' % item for item in values.items())
    cameras = "<_camera>%s</_camera>" % camera if camera else ""
    return '<?xml version="1.0" encoding="UTF-8"?>\n<TalkLog %s>%s</TalkLog>\n' % (text, cameras)


class ClientsTest(unittest.TestCase):
    def start(self):
        client, answer = logged_in_client(self)
        return client, int(answer.element("id"))

    def test_a_command_is_acknowledged_by_its_receiver_and_counted(self):
        client, _ = self.start()
        first = client.exchange("CU_CUToCU", 5, command("Call", USER, "bob", room="3"))
        self.assertEqual(200, first.status)
        self.assertIn(b"<Call>", first.body)
        self.assertEqual(("bob", USER, "1"), (first.element("from"), first.element("to"), first.element("count")))
        second = client.exchange("CU_CUToCU", 6, command("Call", USER, "bob"))
        self.assertEqual("2", second.element("count"))

    def test_commands_the_platform_would_not_relay_are_refused(self):
        client, _ = self.start()
        cases = (
            (400, "another sender", command("Call", "bob", "duty-desk")),
            (404, "an unknown receiver", command("Call", USER, "mallory")),
            (400, "a grade that is no number", command("Call", USER, "bob", grade="high")),
            (400, "no document", "not xml"),
        )
        for sequence, (status, what, body) in enumerate(cases, start=5):
            self.assertEqual(status, client.exchange("CU_CUToCU", sequence, body).status, what)

    def test_talk_logs_of_the_user_and_tree_are_kept_others_refused(self):
        client, me = self.start()
        self.assertEqual(200, client.exchange("CU_TalkLog", 5, talk_log(me)).status)
        cases = (
            ("another user", talk_log(me + 1)),
            ("a span that runs backwards", talk_log(me, start=200, end=100)),
            ("a camera outside the tree", talk_log(me, camera="9$1$0$1")),
            ("no camera", talk_log(me, camera="")),
            ("a result that is no number", talk_log(me, _nResult="ok")),
        )
        for sequence, (what, body) in enumerate(cases, start=6):
            self.assertEqual(400, client.exchange("CU_TalkLog", sequence, body).status, what)


if __name__ == "__main__":
    unittest.main()
