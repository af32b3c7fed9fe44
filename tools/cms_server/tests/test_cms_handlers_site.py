"""The site-monitoring answers of the stand-in."""

import unittest

from test_cms_server import PASSWORD, USER, ServerProcess


class SiteAnswersTest(unittest.TestCase):
    def start(self, *args):
        server = ServerProcess("--user", USER, "--password", PASSWORD, *args)
        self.addCleanup(server.stop)
        client = server.connect()
        self.addCleanup(client.close)
        client.digest_login()
        return server, client

    def test_flow_figures_are_a_form(self):
        _, client = self.start()
        reply = client.exchange("queryPlatformFlow", 5, "_orgCode=001")
        self.assertEqual(200, reply.status)
        self.assertEqual(b"_platformName=stand-in platform&_totalWB=1000&_totalWay=64&_usedWB=250&_resultFlag=0",
                         reply.body)

    def test_door_counts_arrive_whole_in_one_byte_pieces(self):
        _, client = self.start("--fault", "QueryDoorInAndOut#1:split=1")
        reply = client.exchange("QueryDoorInAndOut", 5, "szDepId=AB&timeBegin=0&timeEnd=9")
        self.assertEqual(200, reply.status)
        self.assertEqual("131", reply.element("inDoorCount"))
        self.assertEqual("2", reply.element("outDoorCount"))
        self.assertGreater(client.reads, 10)

    def test_saved_calibration_loads_back_by_its_size(self):
        _, client = self.start()
        client.exchange("SaveMCaliInfo", 5, "filename=a.xml&count=11&data=<a>&amp;</a")
        reply = client.exchange("LoadMCaliInfo", 6, "filename=a.xml")
        self.assertEqual(b"size=11&xml=<a>&amp;</a", reply.body)


if __name__ == "__main__":
    unittest.main()
