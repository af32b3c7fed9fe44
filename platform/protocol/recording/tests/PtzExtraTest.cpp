// PTZ extras: request bodies in their wire order, one-byte values, the
// replies' required and optional elements, the route reply read whole, the
// borrowed "prePoint" reply, and the sweep.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/WireText.h"
#include "platform/protocol/live/LiveMessages.h"
#include "platform/protocol/live/PtzMessages.h"
#include "platform/protocol/recording/RecordingMessages.h"

using namespace cfl;

namespace {

using cfl::testing::bodyOf;
using cfl::testing::decodeText;
using cfl::testing::request;
using cfl::testing::xmlReply;

std::string formReply(const char* operation, const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nCFL_Asynch:operation=" +
         operation + "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

// The preset reply class is the live road's: its own row is registered too.
class PtzExtras : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_GT(registerRecordingOperations(), 0);
    ASSERT_GT(registerLiveOperations(), 0);
  }
};

}  // namespace

TEST_F(PtzExtras, EveryDefaultObjectRoundTrips) {
  CFL_PTZ_EXTRA_OPERATIONS(CFL_SWEEP_ROW)
  CFL_PTZ_LOCK_OPERATIONS(CFL_SWEEP_ROW)
}

// The lock's reply as the platform sends it comes back from the registry as
// the lock's own reply, its holder's document kept whole for the reader that
// needs it; one without the holder, or with values no reader takes, is
// still the lock's reply (the central lock's answer is its status).
TEST_F(PtzExtras, LockReplyIsMadeAsItsClass) {
  const std::string holder = "<level>3</level><clientname>operator</clientname><isLocked>1</isLocked>";
  for (const std::string& document : {holder, std::string(), std::string("<level>300</level>")}) {
    SCOPED_TRACE(document);
    const std::string bytes = xmlReply("cuPtzArrange", document);
    int32_t used = 0;
    dsl::DRef<CFLMessage> made = createMessageFromPacket(bytes.c_str(), static_cast<int32_t>(bytes.size()), &used);
    auto* lock = dynamic_cast<CFLCUPtzArrangeResponse*>(made.get());
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(used, static_cast<int32_t>(bytes.size()));
    const std::string body(reinterpret_cast<const char*>(lock->pdu().getBody()),
                           static_cast<size_t>(lock->pdu().getBodyLength()));
    EXPECT_NE(body.find(document), std::string::npos) << body;
  }
}

TEST_F(PtzExtras, RequestBodies) {
  CFLCUSitRequest sit;
  sit.clientid = 5;
  sit.pointX = 100;
  sit.pointY = 200;
  sit.pointZ = 3;
  sit.channelno = 2;
  std::strcpy(sit.devid, "1000001");
  ASSERT_EQ(sit.encode(), 0);
  EXPECT_EQ(bodyOf(sit),
            "clientid=5&pointX=100&pointY=200&pointZ=3&channelno=2&devid=1000001&extend=0&stepX=0&stepY=0&cameraid=&sn=");

  CFLCUPtzArrangeRequest lock;
  lock.command = 1;
  lock.extend = 1;
  ASSERT_EQ(lock.encode(), 0);
  EXPECT_EQ(bodyOf(lock), "clientid=0&channelno=0&command=1&timelen=0&extend=1&level=0&id=&sn=&clientname=");

  CFLCUSaveCruiseRequest save;
  ASSERT_EQ(save.encode(), 0);
  EXPECT_EQ(bodyOf(save), "clientid=0&channelno=0&devid=&xml=&cameraid=&CruiseId=0&isCruiseEmpty=0");
  CFLCUSaveCruiseRequest saved;
  ASSERT_GT(decodeText(saved, request("cuSaveCruise", "isCruiseEmpty=5&devid=" + std::string(70, 'd'))), 0);
  EXPECT_TRUE(saved.isCruiseEmpty);
  EXPECT_EQ(std::string(saved.devid), std::string(63, 'd'));

  CFLPtzRequest step;
  ASSERT_GT(decodeText(step, request("internalPtz", "direct=260&step=1&id=cam")), 0);
  EXPECT_EQ(step.direct, 4u);
  EXPECT_STREQ(step.id, "cam");
}

TEST_F(PtzExtras, LockAndPositionReplies) {
  CFLCUSitResponse sit;
  EXPECT_EQ(decodeText(sit, xmlReply("cuSit", "<clientname>a</clientname><level>1</level>")), -1);
  std::string bytes = xmlReply("cuSit", "<clientname>a</clientname><level>1</level><useless>x</useless>");
  EXPECT_EQ(decodeText(sit, bytes), static_cast<int32_t>(bytes.size()));
  EXPECT_STREQ(sit.clientname, "a");
}

TEST_F(PtzExtras, RouteReplyReadWholeWithoutContentType) {
  CFLCULoadCruiseResponse route;
  std::strcpy(route.xml, "<Cruise/>");
  ASSERT_EQ(route.encode(), 0);
  EXPECT_EQ(cfl::testing::wireOf(route).find("Content-Type"), std::string::npos);
  EXPECT_EQ(bodyOf(route), "xml=<Cruise/>");

  const struct {
    const char* body;
    const char* xml;
  } cases[] = {
      {"xml=<Cruise/>", "<Cruise/>"},
      {"xml=<Cruise name=\"a&amp;b\" p=\"1\"/>", "<Cruise name=\"a&amp;b\" p=\"1\"/>"},
      {"x=1&xml=<C/>&y", "<C/>&y"},
  };
  for (const auto& c : cases) {
    CFLCULoadCruiseResponse r;
    const std::string bytes = formReply("cuLoadCruise", c.body);
    EXPECT_EQ(decodeText(r, bytes), static_cast<int32_t>(bytes.size()));
    EXPECT_STREQ(r.xml, c.xml) << c.body;
  }
  // A route holding "&" is sent whole and read back whole.
  std::strcpy(route.xml, "<Cruise n=\"a&amp;b\"/>");
  ASSERT_EQ(route.encode(), 0);
  CFLCULoadCruiseResponse back;
  ASSERT_GT(decodeText(back, cfl::testing::wireOf(route)), 0);
  EXPECT_STREQ(back.xml, route.xml);
}

TEST_F(PtzExtras, PresetReplyTakesItsOperationFromTheHeader) {
  const std::string bytes = xmlReply("prePoint", "<useless>ok</useless>");
  int32_t used = 0;
  dsl::DRef<CFLMessage> made = createMessageFromPacket(bytes.c_str(), static_cast<int32_t>(bytes.size()), &used);
  ASSERT_TRUE(made);
  EXPECT_NE(dynamic_cast<CFLCUPointResponse*>(made.get()), nullptr);
  EXPECT_EQ(made->operation, 79);
  CFLCUPointResponse fresh;
  EXPECT_EQ(static_cast<CFLMessage&>(fresh).operation, 78);
}
