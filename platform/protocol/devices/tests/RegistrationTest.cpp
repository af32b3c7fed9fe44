// Device and client registration: the bodies the requests write, the widths
// and keys they read back, the replies' required elements and reading order,
// and the sweep of every class through the registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/protocol/devices/DevicesMessages.h"
#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/WireText.h"

using namespace cfl;

namespace {

using cfl::testing::bodyOf;
using cfl::testing::request;
using cfl::testing::xmlReply;
using cfl::testing::decodeText;

// The operations are registered once, before the first test of the suite; a count of zero or less
// is a fatal failure at that point.
class Registration : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_GT(registerDevicesOperations(), 0); }
};

}  // namespace

// The operation list expands the row macro, so an operation added to that list is swept with no
// edit here.
TEST_F(Registration, EveryDefaultObjectRoundTrips) { CFL_REGISTRATION_OPERATIONS(CFL_SWEEP_ROW) }

TEST_F(Registration, RequestBodies) {
  CFLAddClientRequest client;
  ASSERT_EQ(client.encode(), 0);
  // The whole text is compared, which pins the order of the pairs and the defaults, such as 701
  // for _trackID; an empty text still writes its key.
  EXPECT_EQ(bodyOf(client),
            "clientport=0&clienttype=0&prot=0&token=0&cameraSessionId=0&clientname=&clientip=&clientid=0&"
            "_trackID=701&useless=");

  CFLDeleteDvrRequest dvr;
  dvr.id = 7;
  ASSERT_EQ(dvr.encode(), 0);
  EXPECT_EQ(bodyOf(dvr), "id=7");
  CFLDeleteCameraRequest camera;
  camera.cameraSessionId = 7;
  ASSERT_EQ(camera.encode(), 0);
  EXPECT_EQ(bodyOf(camera), "cameraSessionId=7&useless=");

  // The DVR's own port and id are fields of the body, not the target.
  CFLAddDvrRequest add;
  add.port = 8000;
  std::strcpy(add.id, "dvr1");
  // CFLAddDvrRequest declares a port of its own that hides the one in CFLMessageRequest, so the
  // base's is reached by its qualified name. encode builds the URL from the base's: 5060 lands in
  // the URL and 8000 in the body.
  add.CFLMessageRequest::port = 5060;
  std::strcpy(add.host, "h");
  ASSERT_EQ(add.encode(), 0);
  EXPECT_STREQ(add.URL, "http://h:5060/addDvr");
  EXPECT_EQ(bodyOf(add).rfind("port=8000&", 0), 0u);
  // The leading "&" makes sure the key is exactly id and not the tail of regid.
  EXPECT_NE(bodyOf(add).find("&id=dvr1&"), std::string::npos);

  // A regid its piece buffer would cut (with its "&") is refused.
  std::memset(add.regid, 'r', 250);
  // With its key and "&", a regid of 250 characters makes a piece of 257 bytes, which is refused;
  // one of 240 makes 247 and passes. The same object encodes after the refusal, so a failed encode
  // does not spoil it.
  EXPECT_EQ(add.encode(), -1);
  add.regid[240] = '\0';
  EXPECT_EQ(add.encode(), 0);
}

TEST_F(Registration, RequestReads) {
  CFLAddCameraRequest camera;
  // Each value shows a width: 70000 keeps its low 16 bits (70000 - 65536 = 4464), and 200
  // characters are cut to 127 plus the terminator. The unknown key x is passed over, and the
  // return value still counts the entire message.
  std::string bytes = request("addCamera", "devport=70000&regid=" + std::string(200, 'g') + "&userpsw=p&x=1");
  EXPECT_EQ(decodeText(camera, bytes), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(camera.devport, 4464u);
  EXPECT_EQ(std::string(camera.regid), std::string(127, 'g'));
  EXPECT_STREQ(camera.userpsw, "p");

  CFLAddClientRequest client;
  // This is 2^63 - 1, the largest value that survives a signed 64-bit read on the other side.
  client.clientid = 9223372036854775807ull;
  ASSERT_EQ(client.encode(), 0);
  CFLAddClientRequest back;
  // An unknown key and a piece with no "=" follow the real pairs; neither makes the read fail or
  // disturbs the values before them.
  bytes = request("addClient", bodyOf(client) + "&url=a&b");
  EXPECT_GT(decodeText(back, bytes), 0);
  EXPECT_EQ(back.clientid, 9223372036854775807ull);
  EXPECT_EQ(back._trackID, 701u);

  CFLAddDvrRequest dvr;
  // Texts too long for their fields are cut and terminated rather than refused: three characters
  // stay of useless, fifteen of model.
  bytes = request("addDvr", "useless=abcdef&model=" + std::string(20, 'm'));
  EXPECT_GT(decodeText(dvr, bytes), 0);
  EXPECT_STREQ(dvr.useless, "abc");
  EXPECT_EQ(std::string(dvr.model), std::string(15, 'm'));
}

TEST_F(Registration, ReplyElements) {
  CFLAddCameraResponse camera;
  ASSERT_EQ(camera.encode(), 0);
  EXPECT_EQ(bodyOf(camera),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<body>\n  <url></url>\n  <registerAddr></registerAddr>\n"
            "  <md5></md5>\n  <cameraSessionId>0</cameraSessionId>\n  <useless></useless>\n</body>\n");

  CFLAddCameraResponse noSession;
  // The old value is planted to show whether the read got as far as md5.
  std::strcpy(noSession.md5, "old");
  // The document does hold an md5, but cameraSessionId is required and is looked up before it, so
  // its absence ends the read with -1. A failed read can therefore leave an object partly filled.
  EXPECT_EQ(decodeText(noSession, xmlReply("addCamera", "<url>u</url><md5>m</md5>")), -1);
  EXPECT_STREQ(noSession.url, "u");    // read first
  EXPECT_STREQ(noSession.md5, "old");  // never reached

  CFLAddCameraResponse partial;
  // The elements stand in the reverse of the order encode writes them, and registerAddr, md5 and
  // useless are absent; the read still succeeds, so lookup is by name and those three are
  // optional.
  std::string bytes = xmlReply("addCamera", "<cameraSessionId>4</cameraSessionId><url>u</url>");
  EXPECT_EQ(decodeText(partial, bytes), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(partial.cameraSessionId, 4u);

  CFLAddClientResponse client;
  EXPECT_EQ(decodeText(client, xmlReply("addClient", "<token>1</token>")), -1);
  CFLDeleteDvrResponse deleted;
  // This reply has no required element, so an empty body reads through to its end.
  bytes = xmlReply("deleteDvr", "");
  EXPECT_EQ(decodeText(deleted, bytes), static_cast<int32_t>(bytes.size()));
}
