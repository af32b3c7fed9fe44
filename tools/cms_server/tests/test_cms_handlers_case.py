"""The interrogation-room answers of the stand-in: what it keeps, and what
it refuses as the platform would."""

import unittest

from test_cms_server import USER, LoggedInTestCase


class CaseAnswersTest(LoggedInTestCase):
    def test_a_case_must_be_kept_before_its_persons_records_and_notes(self):
        for operation, body in (("interrogationPerson", "m_CaseID=C-1&m_Name=Wang"),
                                ("interrogationInfo", "m_CaseID=C-1&_len=0&_data="),
                                ("CU_DownLoadNote", "m_dbOperator=1&m_trialSeq=1&m_caseID=C-1&m_CaseDepartment="),
                                ("queryInterrogationCase", "m_CaseID=C-1"),
                                ("CU_InterrogationSeq", "m_dbOperator=1&m_caseId=C-1")):
            self.assertEqual(404, self.ask(operation, body).status, operation)
        self.assertEqual(200, self.ask("interrogationCase", "m_Id=0&m_dbOperator=1&m_CaseID=C-1&m_CaseName=theft").status)
        self.assertEqual(200, self.ask("interrogationPerson", "m_CaseID=C-1&m_Name=Wang").status)
        self.assertEqual(400, self.ask("interrogationInfo", "m_CaseID=C-1&_len=5&_data=abc").status)
        self.assertEqual(b"note of C-1, trial 2",
                         self.ask("CU_DownLoadNote", "m_dbOperator=1&m_trialSeq=2&m_caseID=C-1&m_CaseDepartment=").body)
        self.assertEqual("1", self.ask("CU_InterrogationSeq", "m_dbOperator=1&m_caseId=C-1").element("m_seq"))
        self.assertEqual("2", self.ask("CU_InterrogationSeq", "m_dbOperator=1&m_caseId=C-1").element("m_seq"))

    def test_templates_sentences_and_burn_parameters_come_back_as_kept(self):
        reply = self.ask("CU_NoteTemplate", "id=0&dbOperator=1&m_templateType=t&m_templateName=n&elecNoteLen=2&elecNote=ab")
        self.assertEqual(b"m_templateType=t&m_templateName=n", reply.body)
        self.assertIn(b"<id>11</id>", self.ask("CU_GetTemplateList", "m_dbOperator=3&").body)
        self.assertEqual(400, self.ask("CU_CommonSentence", "m_userId=u&m_dbOperator=1&_len=9&_data=a&b").status)
        self.ask("CU_CommonSentence", "m_userId=u&m_dbOperator=1&_len=3&_data=a&b")
        self.assertEqual(b"m_userId=u&_len=3&_data=a&b", self.ask("CU_CommonSentence", "m_userId=u&m_dbOperator=3&_len=0&_data=").body)
        self.assertEqual(404, self.ask("CU_DiskRecordParam", "_devId=1000001&_dbOper=3").status)
        self.assertEqual(404, self.ask("CU_DiskRecordParam", "_devId=9&_dbOper=1").status)
        self.ask("CU_DiskRecordParam", "_devId=1000001&_password=p&_expectTime=60&_dbOper=1")
        self.assertIn(b"<expectTime>60</expectTime>", self.ask("CU_DiskRecordParam", "_devId=1000001&_dbOper=3").body)

    def test_rooms_are_only_for_the_logged_in_user(self):
        self.assertEqual(403, self.ask("CU_LoginInterrogation", "m_loginUserName=someone-else").status)
        self.assertIn(b"<interrogationRoomName>room 1</interrogationRoomName>",
                      self.ask("CU_LoginInterrogation", "m_loginUserName=" + USER).body)


if __name__ == "__main__":
    unittest.main()
