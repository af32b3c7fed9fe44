"""The stand-in's matrix controls, door and gate records and holders: what
it takes from a body and what it refuses, as the real platform would."""

import unittest

from test_cms_server import USER, logged_in_server


def control(user_id, matrix="m7", kind=5, wall=7, task="", **numbers):
    pairs = {"tvIndex": 0, "screenId": 0, "subTvIndex": 0, "splitNum": 0, "tvWallDBId": wall}
    pairs.update(numbers)
    head = "clientid=%d&matrixId=%s&type=%d&" % (user_id, matrix, kind)
    head += "&".join("%s=%d" % (k, pairs[k]) for k in ("tvIndex", "screenId", "subTvIndex", "splitNum", "tvWallDBId"))
    head += "&left=0.000000&top=0.000000&width=0.000000&height=0.000000&tvType=%d&tvWallVersion=%d&" % (
        pairs.get("tvType", 0), pairs.get("tvWallVersion", 0))
    return head + "task=" + task + "&zoder=%d" % pairs.get("zoder", 0)


class EquipmentTest(unittest.TestCase):
    def start(self):
        server, client, answer = logged_in_server(self, "--control")
        return server, client, int(answer.element("id"))

    def test_a_task_holding_pairs_reaches_its_window_whole(self):
        _, client, me = self.start()
        self.assertEqual(200, client.exchange("cuControlMatrix", 5, control(me, kind=3, splitNum=4)).status)
        self.assertEqual(200, client.exchange("cuControlMatrix", 6, control(me, kind=5, subTvIndex=1)).status)
        reply = client.exchange("cuControlMatrix", 7, control(me, kind=1, subTvIndex=1, task="a=1&zoder=9&b=2"))
        self.assertEqual(200, reply.status)
        self.assertEqual("3", reply.element("session"))

    def test_controls_the_platform_would_not_take_are_refused(self):
        _, client, me = self.start()
        cases = (
            ("another user", control(me + 1)),
            ("a matrix of another wall", control(me, wall=8)),
            ("a field the kind does not carry", control(me, kind=5, zoder=3)),
            ("a task on a window control", control(me, kind=5, task="x")),
            ("no task pair", control(me).replace("task=&", "")),
            ("a kind no control has", control(me, kind=9)),
        )
        for sequence, (what, body) in enumerate(cases, start=5):
            self.assertEqual(400, client.exchange("cuControlMatrix", sequence, body).status, what)

    def test_records_name_their_door_card_and_user(self):
        _, client, _ = self.start()
        swipe = "doorID=D1&doorName=东门&cardID=C1001&time=1797206400&username=%s&open=1&type=0"
        self.assertEqual(200, client.exchange("cuSaveCarInfo", 5, swipe % USER).status)
        self.assertEqual(400, client.exchange("cuSaveCarInfo", 6, swipe % "mallory").status)
        self.assertEqual(400, client.exchange("cuSaveCarInfo", 7, (swipe % USER).replace("C1001", "C9")).status)
        holder = client.exchange("cuQueryCarInfo", 8, "cameraid=C1001&QueryType=0")
        self.assertEqual("东门 opened", holder.element("remark"))
        self.assertEqual(404, client.exchange("cuQueryCarInfo", 9, "cameraid=C9&QueryType=0").status)
        self.assertEqual(400, client.exchange("cuQueryCarInfo", 10, "cameraid=C1001&QueryType=1").status)


if __name__ == "__main__":
    unittest.main()
