// The sessions family: every class through the registry, the bodies the
// requests write (lengths, orders, URLs), the maps and lists written by hand,
// the replies' required elements and completeness, and the refusals of values
// a body would cut or alter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/WireText.h"
#include "platform/protocol/sessions/SessionsMessages.h"

using namespace cfl;

namespace {

using cfl::testing::bodyOf;
using cfl::testing::decodeText;
using cfl::testing::request;
using cfl::testing::wireOf;
using cfl::testing::xmlReply;

class Sessions : public ::testing::Test {
 protected:
  // Runs once before the first test, because the sweep looks the classes up in the registry this
  // call fills.
  static void SetUpTestSuite() { ASSERT_GT(registerSessionsOperations(), 0); }
};

std::string replyHead(const char* operation, size_t contentLength) {
  // The length is only announced. Callers append the body themselves, and may append fewer bytes
  // to test an incomplete message.
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(contentLength) +
         "\r\nCFL_Asynch:operation=" + operation + "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n";
}

template <class T>
std::string defaultBody() {
  T m;
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and so does not
  // compile in a function that returns a string.
  EXPECT_EQ(m.encode(), 0);
  return bodyOf(m);
}

}  // namespace

TEST_F(Sessions, EveryDefaultObjectRoundTrips) { CFL_SESSIONS_OPERATIONS(CFL_SWEEP_ROW) }

TEST_F(Sessions, DefaultRequestBodies) {
  struct Case {
    const char* what;
    std::string body;
    const char* expected;
  };
  // Whole bodies are compared, so the order of the pairs, the spelling of the names and the
  // defaults are all fixed. A text left empty still writes its name and the equals sign, and a
  // clear channel map writes a single 0. The registration request is the exception, as it leaves
  // out three pairs that are not set.
  const Case cases[] = {
      {"heartbeat", defaultBody<CFLHeartBeatRequest>(), "expires=0&capability=0&session=0&count=0"},
      {"loginSvr", defaultBody<CFLLoginFunServerRequest>(), "useless="},
      {"LoginWithVersion", defaultBody<CFLLoginWithVersionRequest>(), "m_expires=0&m_param=0&clientVersion="},
      {"GetServerInfo", defaultBody<CFLGetServerInfoRequest>(), "Type=0"},
      {"syncTime", defaultBody<CFLSyncTimeRequest>(), "ip=&level=0&step=0&time=0&_devId="},
      {"CU_SyncTime keeps its last &", defaultBody<CFLCUSyncTimeRequest>(),
       "flag1=0&userId=0&devid=&devip=&username=&"},
      {"GetUserAuthority unset type", defaultBody<CFLCUGetAuthorityRequest>(), "id=0&type=4294967295"},
      {"new password first", defaultBody<CFLCUChangePasswordRequest>(), "unitId=0&newpassword=&oldpassword="},
      {"GetServerDesc", defaultBody<CFLGetServerDescRequest>(), "serverCode=0&serverType=0&domainID="},
      {"register without the optional three", defaultBody<CFLRegisterToBlsRequest>(),
       "type=0&id=0&capability=0&session=0&path=&sn=&manufacturer=0&isCloud=0&mdsAddr=&mdsUUID=&mdsUsrName=&mdsPwd="},
      {"grant with clear maps", defaultBody<CFLCUDeviceGrantRequest>(),
       "id=&reserved=0&diskspace=0&diskfailed=0&clientid=0&level=0&ptzRight=0&ptzChannel=0&configRight=0&"
       "configChannel=0&alarmRight=0&alarmChannel=0&statusRight=0&videoRight=0&videoChannel=0"},
      {"connect to DMS", defaultBody<CFLCUConnectToDMSRequest>(), "clientid=0&extend=0&clientname=&token=0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.body, c.expected) << c.what;
  // These measure the literals. Together with the equality checks above they fix the two body
  // lengths at 40 and 33 bytes.
  EXPECT_EQ(std::strlen("expires=0&capability=0&session=0&count=0"), 40u);
  EXPECT_EQ(std::strlen("ip=&level=0&step=0&time=0&_devId="), 33u);
}

TEST_F(Sessions, UrlsAndContentTypes) {
  CFLCUSyncTimeRequest sync;
  std::strcpy(sync.host, "10.0.0.2");
  // The qualified name reaches the port of the base class, which is the one that appears in the
  // URL.
  sync.CFLMessageRequest::port = 9000;
  ASSERT_EQ(sync.encode(), 0);
  // encode builds URL from host and port, so it can be checked only after the call.
  EXPECT_STREQ(sync.URL, "http://10.0.0.2:9000/CU_SyncTime?");
  EXPECT_EQ(wireOf(sync).rfind("POST http://10.0.0.2:9000/CU_SyncTime? HTTP/1.1\r\n", 0), 0u);

  CFLUnregisterFromBlsRequest leave;
  ASSERT_EQ(leave.encode(), 0);
  // A request with an empty body still states a content type and a length of 0, whereas the domain
  // request below sends no content type at all.
  EXPECT_NE(wireOf(leave).find("Content-Type: application/octet-stream\r\n"), std::string::npos);
  EXPECT_NE(wireOf(leave).find("Content-Length: 0\r\n"), std::string::npos);

  CFLCUGetAllDomainInfoRequest domains;
  ASSERT_EQ(domains.encode(), 0);
  EXPECT_EQ(wireOf(domains).find("Content-Type"), std::string::npos);
  // With host and port unset the target is still written, as an empty host and port 0.
  EXPECT_EQ(wireOf(domains).rfind("POST http://:0/CUGetAllDomainInfo HTTP/1.1", 0), 0u);
}

TEST_F(Sessions, ConditionalRegistrationPairs) {
  CFLRegisterToBlsRequest reg;
  reg.proxyPort = 7070;
  std::strcpy(reg.marryip, "10.0.0.9");
  std::strcpy(reg.tcpAddr, "10.0.0.9:5000");
  ASSERT_EQ(reg.encode(), 0);
  // The three optional pairs have a fixed place, between sn and manufacturer, and do not go at the
  // end.
  EXPECT_NE(bodyOf(reg).find("&sn=&proxyPort=7070&marryip=10.0.0.9&tcpAddr=10.0.0.9:5000&manufacturer=0&"),
            std::string::npos);
  // A negative port counts as not set. The object is encoded a second time, and the pair from the
  // first body must not survive.
  reg.proxyPort = -5;
  ASSERT_EQ(reg.encode(), 0);
  EXPECT_EQ(bodyOf(reg).find("proxyPort"), std::string::npos);
}

TEST_F(Sessions, TimesTravelAs32Bits) {
  CFLTimingDvrRequest dvr;
  // This is 4294967301. Its low 32 bits are 5, which is what the body carries.
  dvr.time = (uint64_t{1} << 32) + 5;
  ASSERT_EQ(dvr.encode(), 0);
  EXPECT_EQ(bodyOf(dvr), "id=&time=5&useless=");
  EXPECT_EQ(dvr.time, (uint64_t{1} << 32) + 5);  // the member keeps its value
  CFLTimingDvrRequest read;
  // 8589934597 is twice 2^32 plus 5, so a reader that kept only 32 bits would give 5.
  ASSERT_GT(decodeText(read, request("timingDvr", "id=d&time=8589934597&useless=ab")), 0);
  EXPECT_EQ(read.time, 8589934597u);  // read back into all 64 bits
}

TEST_F(Sessions, ChannelMaps) {
  CFLGrantClientRequest grant;
  // A map is written as one digit for each channel, up to the last one set. Flags 0 and 3 give
  // 1001: the value 7 becomes 1 and the clear channels after it are dropped.
  grant.ptzChannel[0] = 1;
  grant.ptzChannel[3] = 7;
  // Setting the last channel gives the longest possible value, 2048 digits. videoChannel is the
  // last pair, so a body cut short would lose its end.
  grant.videoChannel[2047] = 1;
  ASSERT_EQ(grant.encode(), 0);
  const std::string body = bodyOf(grant);
  EXPECT_NE(body.find("&ptzChannel=1001&"), std::string::npos);
  const std::string video = "&videoChannel=" + std::string(2047, '0') + "1";
  EXPECT_EQ(body.substr(body.size() - video.size()), video);  // the whole pair reaches the body

  // Read back: "0x0" clears 0 and 2, sets 1, leaves the rest; a long value
  // stops at the map's size.
  CFLCUDeviceGrantRequest read;
  // Channels 0, 2 and 5 start set and channel 1 starts clear. That way a flag cleared by a 0 can
  // be told from one the short value never reached.
  read.videoChannel[0] = read.videoChannel[2] = read.videoChannel[5] = 1;
  const std::string alarm(3000, '1');
  ASSERT_GT(decodeText(read, request("cuDeviceGrant", "videoChannel=0x0&alarmChannel=" + alarm)), 0);
  EXPECT_EQ(read.videoChannel[0], 0);
  EXPECT_EQ(read.videoChannel[1], 1);
  EXPECT_EQ(read.videoChannel[2], 0);
  EXPECT_EQ(read.videoChannel[5], 1);
  EXPECT_EQ(read.alarmChannel[255], 1);
  EXPECT_EQ(read.ptzChannel[0], 0);  // an absent map keeps its flags
}

TEST_F(Sessions, RequiredElementsOfReplies) {
  struct Case {
    const char* what;
    // The replies are of different classes, so the table holds base pointers and decoding goes
    // through the virtual call.
    CFLMessage* reply;
    const char* operation;
    const char* elements;
    bool ok;
  };
  // Each case has its own object, declared outside the table, because some are examined after the
  // loop for what a refused decode left in them.
  CFLCUDeviceGrantResponse grantFull, grantNoDevport;
  CFLAddDMSClientResponse addNoSession, addNoToken;
  CFLCancelGrantResponse cancelNoUseless;
  CFLCUChangePasswordResponse passwordNoUseless;
  CFLCUUserStatResponse statNoUseless;
  CFLCUGetUserInfoResponse infoNoPwd;
  CFLGetChnRightResponse chnOnlyStatus, chnNoStatus;
  CFLTimeSyncResponse timeEmpty;
  CFLRegisterToBlsResponse registerNoId;
  // The password reply and the user state reply both declare no fields, yet an empty body is
  // accepted for the first and refused for the second. Being strict is a property of the single
  // reply, so each one needs its own row.
  const Case cases[] = {
      {"device grant without optional addresses", &grantFull, "cuDeviceGrant",
       "<session>1</session><port>2</port><token>3</token><ip>a</ip><devip>b</devip><devport>9</devport>", true},
      {"device grant without devport", &grantNoDevport, "cuDeviceGrant",
       "<session>1</session><port>2</port><token>3</token><ip>a</ip><devip>b</devip>", false},
      {"add client without session", &addNoSession, "dmsAddClient", "<ip>a</ip><port>1</port>", false},
      {"add client without token", &addNoToken, "dmsAddClient",
       "<session>4</session><ip>a</ip><port>1</port><devip>b</devip><devport>2</devport><prot>1</prot>", true},
      {"strict empty reply", &cancelNoUseless, "dmsCancelGrant", "", false},
      {"lenient empty reply", &passwordNoUseless, "cuChangePassword", "", true},
      {"strict user state reply", &statNoUseless, "userStat", "", false},
      {"user info without password", &infoNoPwd, "CU_GetUserInfo", "<loginname>u</loginname>", false},
      {"channel right with status only", &chnOnlyStatus, "getChnRight", "<statusRight>-1</statusRight>", true},
      {"channel right without status", &chnNoStatus, "getChnRight", "<time>3</time>", false},
      {"time sync without children", &timeEmpty, "timeSync", "", true},
      {"registration without id", &registerNoId, "register", "<expires>1</expires><time>2</time>", true},
  };
  for (const Case& c : cases) {
    const std::string wire = xmlReply(c.operation, c.elements);
    int32_t r = decodeText(*c.reply, wire);
    if (c.ok) {
      EXPECT_EQ(r, static_cast<int32_t>(wire.size())) << c.what;
    } else {
      EXPECT_EQ(r, -1) << c.what;
    }
  }
  EXPECT_EQ(grantNoDevport.session, 1u);  // read before the missing element
  EXPECT_STREQ(grantNoDevport.devip, "b");
  EXPECT_STREQ(infoNoPwd.loginname, "u");
  // The text -1 is read into an unsigned 64-bit field and wraps to the largest value, 2^64 - 1.
  EXPECT_EQ(chnOnlyStatus.statusRight, 18446744073709551615u);
}

TEST_F(Sessions, ServerMap) {
  CFLGetServerInfoResponse sent;
  sent.ServerType = 4;
  // Unit 5 is inserted before unit 2, so the order checked below comes from the map and not from
  // the order of insertion.
  sent.ServerInfo[5]["9.9.9.9"] = 80;
  sent.ServerInfo[2]["10.0.0.1"] = 8000;
  sent.ServerInfo[2]["9.0.0.1"] = 8001;
  ASSERT_EQ(sent.encode(), 0);
  const std::string body = bodyOf(sent);
  EXPECT_LT(body.find("unitID=\"2\""), body.find("unitID=\"5\""));
  EXPECT_LT(body.find("10.0.0.1:8000"), body.find("9.0.0.1:8001"));
  CFLGetServerInfoResponse got;
  ASSERT_GT(decodeText(got, wireOf(sent)), 0);
  EXPECT_EQ(got.ServerInfo, sent.ServerInfo);
  EXPECT_EQ(got.ServerType, 4u);

  struct Case {
    const char* what;
    std::string elements;
    // A positive value stands for success, where the decode must return the whole wire length. A
    // negative one is the exact code expected.
    int32_t result;
  };
  const Case cases[] = {
      {"unit without id", "<ServerInfo unitID=\"1\"><Address>a:1</Address></ServerInfo><ServerInfo/>", -202},
      {"two colons and no colon", "<ServerInfo unitID=\"1\"><Address>a:80:90</Address><Address>b</Address></ServerInfo>",
       1},
      {"same unit again", "<ServerInfo unitID=\"1\"><Address>a:1</Address></ServerInfo>"
                          "<ServerInfo unitID=\"1\"><Address>c:3</Address></ServerInfo>", 1},
  };
  for (const Case& c : cases) {
    CFLGetServerInfoResponse m;
    const std::string wire = xmlReply("GetServerInfo", c.elements);
    const int32_t r = decodeText(m, wire);
    EXPECT_EQ(r, c.result > 0 ? static_cast<int32_t>(wire.size()) : c.result) << c.what;
    if (c.result == -202) {
      // If the unit had been dropped, the index operators would insert a 0 and the comparison
      // would fail.
      EXPECT_EQ(m.ServerInfo[1]["a"], 1);  // units before it stay
    }
  }
  CFLGetServerInfoResponse colons;
  decodeText(colons, xmlReply("GetServerInfo", cases[1].elements));
  // Checked before the lookup below, since indexing a missing address would add an entry. The
  // entry "b" has no colon and is skipped, and "a:80:90" gives port 80, the number between the
  // colons.
  EXPECT_EQ(colons.ServerInfo[1].size(), 1u);
  EXPECT_EQ(colons.ServerInfo[1]["a"], 80);
  CFLGetServerInfoResponse waiting;
  // With 50 of 100 bytes here the result is -2, which a caller can tell from the -1 of a malformed
  // message.
  EXPECT_EQ(decodeText(waiting, replyHead("GetServerInfo", 100) + std::string(50, ' ')), -2);
}

TEST_F(Sessions, DdnsRecordsAreCarriedByteForByte) {
  CFLDdnsConfigNotifyRequest sent;
  // The cast wraps at 256, so the last of the 272 bytes is 15. The pattern covers every byte
  // value, zero included, which a text field could not carry.
  for (int i = 0; i < CFLDdnsConfigNotifyRequest::kBytes; ++i) (&sent.records[0][0])[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(sent.encode(), 0);
  EXPECT_EQ(sent.pdu().ContentLength, 272);
  CFLDdnsConfigNotifyRequest got;
  ASSERT_GT(decodeText(got, wireOf(sent)), 0);
  EXPECT_EQ(std::memcmp(got.records, sent.records, 272), 0);

  CFLDdnsConfigNotifyRequest shortOne;
  ASSERT_GT(decodeText(shortOne, request("dnsNotify", std::string(100, 'x'))), 0);
  // A record is 68 bytes wide, so row 1, column 31 is byte 68 + 31 = 99, the last one that
  // arrived.
  EXPECT_EQ(shortOne.records[1][31], 'x');  // byte 99
  EXPECT_EQ(shortOne.records[1][32], 0);    // byte 100 onwards: zero
}

TEST_F(Sessions, ListsWrittenByHand) {
  CFLCUGetUsergroupResponse groups;
  std::string ids;
  // Forty ids against room for 32: the first 32 are kept and the rest dropped without failing the
  // decode.
  for (int i = 1; i <= 40; ++i) ids += "<groupid>" + std::to_string(i) + "</groupid>";
  ASSERT_GT(decodeText(groups, xmlReply("cuGetUserGroups", "<groups>" + ids + "</groups>")), 0);
  EXPECT_EQ(groups.count, 32u);
  EXPECT_EQ(groups.groupid[31], 32u);
  ASSERT_GT(decodeText(groups, xmlReply("cuGetUserGroups", "<groups/>")), 0);
  EXPECT_EQ(groups.count, 0u);  // a second decode starts again
  CFLCUGetUsergroupResponse waiting;
  EXPECT_EQ(decodeText(waiting, replyHead("cuGetUserGroups", 100) + std::string(60, ' ')), -2);

  CFLCUGetLeaderIdsResponse leaders;
  ASSERT_GT(decodeText(leaders, xmlReply("cuGetLeadIds", "<leader>7:Ann</leader><leader>9:Bo:b</leader>")), 0);
  EXPECT_EQ(leaders.isLeader, 0);
  ASSERT_EQ(leaders.leaders.size(), 2u);
  // The text of an entry is kept whole. It is not split at its colons, so a name may contain one.
  EXPECT_EQ(leaders.leaders[1], "9:Bo:b");

  CFLCUGetMenuRightResponse menu;
  const std::string notXml = replyHead("getMenuRight", 7) + "not xml";
  // A body that is not XML is still consumed in full and counts as success with an empty list, so
  // a caller cannot tell it from a reply without rights.
  EXPECT_EQ(decodeText(menu, notXml), static_cast<int32_t>(notXml.size()));
  EXPECT_TRUE(menu.types.empty());

  CFLCUGetMenuRightExResponse ex;
  // The list is filled beforehand to show that a null body is refused before the old entries are
  // cleared.
  ex.types = {"kept"};
  EXPECT_EQ(ex.parseBody(nullptr), -1);
  EXPECT_EQ(ex.types.size(), 1u);
  ASSERT_EQ(ex.parseBody("<rights><type>a</type><type></type><type>c</type></rights>"), 0);
  // An empty element keeps its place as an empty string, so positions match the document. The
  // earlier entry "kept" is gone, because a successful parse replaces the list.
  EXPECT_EQ(ex.types, (std::vector<std::string>{"a", "", "c"}));
  // Half of a short body gives -1 here, not the -2 of the user group reply. For a large body, the
  // 8192 bytes held are taken even though 9000 were announced.
  EXPECT_EQ(decodeText(ex, replyHead("getMenuRightEx", 40) + std::string(20, ' ')), -1);
  const std::string large = replyHead("getMenuRightEx", 9000) + std::string(8192, ' ');
  EXPECT_EQ(decodeText(ex, large), static_cast<int32_t>(large.size()));

  // A list the body cannot hold whole is refused, not cut.
  CFLCUGetMenuRightExResponse big;
  // 800 entries of ten characters are 8000 characters before any tags, and the tags take the body
  // past its limit.
  big.types.assign(800, "right-text");
  EXPECT_EQ(big.encode(), -1);
}

TEST_F(Sessions, OptionCommandBodies) {
  CFLCUToCURequest empty;
  ASSERT_EQ(empty.encode(), 0);
  // Without a command name there is no document to write, so the body is empty and the encode
  // still succeeds.
  EXPECT_EQ(empty.pdu().ContentLength, 0);

  CFLCUToCURequest sent;
  sent.setCommandName("Share");
  std::strcpy(sent.from, "7");
  std::strcpy(sent.to, "9");
  sent.grade = -2;
  sent.setParam("camera", "c1");
  ASSERT_EQ(sent.encode(), 0);
  CFLCUToCURequest got;
  ASSERT_GT(decodeText(got, wireOf(sent)), 0);
  EXPECT_STREQ(got.getCommandName(), "Share");
  EXPECT_STREQ(got.from, "7");
  EXPECT_EQ(got.grade, -2);
  EXPECT_STREQ(got.getParam("camera"), "c1");

  CFLCUGetAuthorityResponse answer;
  const std::string doc = "<CU_GET_DB_TYPE><DB_TYPE>2</DB_TYPE></CU_GET_DB_TYPE>";
  ASSERT_GT(decodeText(answer, replyHead("GetUserAuthority", doc.size()) + doc), 0);
  // The command name is the name of the document's root element, and each parameter is one of its
  // child elements.
  EXPECT_STREQ(answer.getCommandName(), "CU_GET_DB_TYPE");
  EXPECT_STREQ(answer.getParam("DB_TYPE"), "2");
  // A parameter that is not in the answer reads as an empty string and not as a null pointer.
  EXPECT_STREQ(answer.getParam("VideoLimit"), "");
}

TEST_F(Sessions, NotificationDataKeepsItsBytes) {
  CFLMessageNotifyRequest sent;
  sent.msgtype = 3;
  // The bytes include both separators of the form and a zero, so the data survives only if it is
  // taken by its size and not split or measured as text.
  const char data[] = {'a', '&', '=', '\0', 'z'};
  std::memcpy(sent.data, data, sizeof data);
  sent.size = sizeof data;
  ASSERT_EQ(sent.encode(), 0);
  CFLMessageNotifyRequest got;
  ASSERT_GT(decodeText(got, wireOf(sent)), 0);
  EXPECT_EQ(got.msgtype, 3u);
  ASSERT_EQ(got.size, sizeof data);
  // memcmp and not a string comparison, which would stop at the zero byte and miss the last
  // letter.
  EXPECT_EQ(std::memcmp(got.data, data, sizeof data), 0);

  // A size larger than the bytes that arrived copies only what arrived.
  CFLMessageNotifyRequest lying;
  ASSERT_GT(decodeText(lying, request("msgNotify", "msgtype=1&size=900&data=abc")), 0);
  EXPECT_EQ(lying.size, 3u);
}

// The stated size is a peer length: read whole, cut to the data field and to
// what arrived, and a size no 32-bit field holds refuses the message instead
// of wrapping (4294967301 read as 5 took five bytes of the data).
TEST_F(Sessions, NotificationSizeIsReadWhole) {
  // 1100 bytes are more than the 1024 the data field takes, so the rows with larger sizes are cut
  // by the field and not by what arrived.
  const std::string data(1100, 'd');
  // Spaces around the number are ignored, but a sign or a trailing letter refuses the message.
  // When size is repeated the last one counts, as 5 then 9 gives 9. Each one still has to be
  // valid: an oversized first value refuses the message even if a good one follows. Without any
  // size, no data is taken.
  struct Row {
    const char* pairs;
    int32_t taken;  // -1: the message is refused
  } const rows[] = {
      {"msgtype=1&size=0", 0},           {"msgtype=1&size=5", 5},
      {"msgtype=1&size= 7 ", 7},         {"msgtype=1&size=1024", 1024},
      {"msgtype=1&size=1025", 1024},     {"msgtype=1&size=4294967295", 1024},
      {"msgtype=1&size=4294967296", -1}, {"msgtype=1&size=4294967301", -1},
      {"msgtype=1&size=-5", -1},         {"msgtype=1&size=5x", -1},
      {"size=4294967301&size=5", -1},    {"size=5&size=9", 9},
      {"msgtype=1", 0},
  };
  for (const Row& row : rows) {
    CFLMessageNotifyRequest got;
    // The data pair goes last, behind the pairs under test, so each row differs only in how it
    // states the size.
    const int32_t r = decodeText(got, request("msgNotify", std::string(row.pairs) + "&data=" + data));
    if (row.taken < 0) {
      EXPECT_EQ(r, -1) << row.pairs;
      continue;
    }
    ASSERT_GT(r, 0) << row.pairs;
    EXPECT_EQ(got.size, static_cast<uint32_t>(row.taken)) << row.pairs;
  }
  // Without the data the stated size still has to be a length.
  CFLMessageNotifyRequest bare;
  // This is 2^64 + 5, which would wrap to 5 even in a 64-bit number, so the overflow has to be
  // caught while the digits are read.
  EXPECT_EQ(decodeText(bare, request("msgNotify", "msgtype=1&size=18446744073709551621")), -1);
  ASSERT_GT(decodeText(bare, request("msgNotify", "msgtype=2&size=9")), 0);
  EXPECT_EQ(bare.msgtype, 2u);
  EXPECT_EQ(bare.size, 0u) << "no data arrived";
}

TEST_F(Sessions, FormReading) {
  CFLHeartBeatRequest beat;
  // Spaces around a name and its value are dropped, so " expires = 5 " sets expires to 5. The
  // doubled separator makes an empty piece, which ends the reading before count.
  ASSERT_GT(decodeText(beat, request("heartbeat", " expires = 5 &&count=7")), 0);
  EXPECT_EQ(beat.expires, 5u);
  EXPECT_EQ(beat.count, 0u);  // after an empty piece nothing more is read

  CFLRedirectRequest redirect;
  ASSERT_GT(decodeText(redirect, request("redirect", "devport=65537&junk&proxyPort=2")), 0);
  // The port is a 16-bit field, and 65537 wraps to 1. The piece without an equals sign is skipped
  // and does not end the reading, as proxyPort after it shows.
  EXPECT_EQ(redirect.devport, 1);
  EXPECT_EQ(redirect.proxyPort, 2);

  CFLCUSyncTimeRequest sync;
  ASSERT_GT(decodeText(sync, request("CU_SyncTime", "devid=" + std::string(40, 'd') + "&")), 0);
  // Text too long for its field is cut when read, here from 40 to 31 characters and the
  // terminating zero, and does not fail the decode.
  EXPECT_EQ(std::strlen(sync.devid), 31u);

  CFLCUPhoneSubscribeRequest phone;
  phone.userId = 4294967295u;
  ASSERT_EQ(phone.encode(), 0);
  CFLCUPhoneSubscribeRequest phoneBack;
  ASSERT_GT(decodeText(phoneBack, wireOf(phone)), 0);
  EXPECT_EQ(phoneBack.userId, 4294967295u);

  // A body shorter than announced is malformed for the forms at any length.
  std::string cut = request("heartbeat", "expires=5");
  // The 17 characters replaced are the header name, the colon, the space and the digit 9. The head
  // now announces 20 bytes while 9 arrive.
  cut.replace(cut.find("Content-Length: 9"), 17, "Content-Length: 20");
  CFLHeartBeatRequest shortBeat;
  EXPECT_EQ(decodeText(shortBeat, cut), -1);
}

TEST_F(Sessions, RefusesWhatABodyWouldCutOrAlter) {
  // A body past 8,191 characters fails the encode instead of going out
  // shortened while encode reports success.
  CFLVMSReportErrorRequest report;
  // This member is a std::string with no size of its own, so the limit shows only when the body is
  // built.
  report.data = std::string(9000, 'd');
  EXPECT_EQ(report.encode(), -1);
  CFLCUOptNotifyRequest opt;
  opt.msg1 = std::string(8200, 'o');
  EXPECT_EQ(opt.encode(), -1);
  CFLCUToCURequest command;
  command.setCommandName("Share");
  command.setParam("text", std::string(9000, 't').c_str());
  EXPECT_EQ(command.encode(), -1);

  // Values that would add or break pairs: passwords included.
  CFLCUChangePasswordRequest password;
  // Written as it stands, this would reach the peer as a second unitId pair and change which unit
  // the request is for.
  std::strcpy(password.newpassword, "a&unitId=9");
  EXPECT_EQ(password.encode(), -1);
  CFLCUUserPwdUpdateRequest update;
  std::strcpy(update.newPwd, "x\r\ny");
  EXPECT_EQ(update.encode(), -1);
}
