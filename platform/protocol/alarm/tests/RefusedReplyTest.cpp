// Replies whose body is read by hand, across the families: a refusal (any
// status outside 2xx) decodes whatever its body holds, so the status reaches
// the waiting request; a success with the same body is still malformed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/protocol/alarm/AlarmQueryMessages.h"
#include "platform/protocol/case/EncodePlanMessages.h"
#include "platform/protocol/framework/tests/WireText.h"
#include "platform/protocol/recording/IscsiMessages.h"
#include "platform/protocol/recording/PointMessages.h"
#include "platform/protocol/sessions/ServerInfoMessages.h"
#include "platform/protocol/sessions/UserMessages.h"

using namespace cfl;
using cfl::testing::decodeText;

namespace {

// Content-Length is taken from the body itself, so even the empty and cut-off bodies arrive as
// complete messages ("Content-Length: 0" for the empty one) and a failed decode cannot come from
// missing bytes.
std::string reply(int32_t status, const char* operation, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nCFL_Asynch:operation=" + operation + "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

// Pairs an operation name with a factory, so that one loop can test unrelated response classes.
// The name is kept as a bare pointer and must outlive the row, which the string literals used here
// do.
struct ReplyClass {
  const char* operation;
  // Makes a fresh object for each decode, so no status or field from an earlier reply can satisfy
  // a later check.
  std::function<std::unique_ptr<CFLMessageResponse>()> make;
};

template <class T>
ReplyClass replyClass(const char* operation) {
  // The unique_ptr to T converts to one to the base class, so T must derive from
  // CFLMessageResponse.
  return {operation, [] { return std::make_unique<T>(); }};
}

}  // namespace

TEST(RefusedReply, DecodesWhateverItsBodyHoldsWhileASuccessWithTheSameBodyFails) {
  const ReplyClass classes[] = {
      replyClass<CFLCUQueryAlarmCountResponse>("cuQueryAlarmCount"),
      replyClass<CFLQueryIscsiRunningRecordResponse>("queryIscsiRunningRecord"),
      replyClass<CFLCUQueryPointExResponse>("cuQueryPointEx"),
      replyClass<CFLGetServerInfoResponse>("GetServerInfo"),
      replyClass<CFLCUGetUsergroupResponse>("cuGetUserGroups"),
      replyClass<CFLCUGetEncodePlanResponse>("CU_GetEncodePlan"),
  };
  // From nothing at all, through plain text and well-formed XML of another shape, to JSON and XML
  // cut off in the middle.
  const std::string bodies[] = {
      "",
      "server busy",
      "<error code=\"5\">denied</error>",
      "{\"result\":",
      "<result count=",
  };
  for (const ReplyClass& c : classes) {
    for (const std::string& body : bodies) {
      // 199 and 300 are the nearest neighbours of the 2xx range, so a check that is off by one at
      // either end shows up.
      for (int32_t status : {400, 404, 500, 503, 199, 300}) {
        const std::string text = reply(status, c.operation, body);
        auto refused = c.make();
        // The result must be the size of the whole text: a refusal has to consume its body too,
        // not just its header.
        EXPECT_EQ(decodeText(*refused, text), static_cast<int32_t>(text.size()))
            << c.operation << " " << status << " [" << body << "]";
        EXPECT_EQ(refused->statusCode, status) << c.operation;
      }
      auto success = c.make();
      EXPECT_LT(decodeText(*success, reply(200, c.operation, body)), 0) << c.operation << " 200 [" << body << "]";
    }
  }
}

TEST(RefusedReply, ServerMapWithoutItsUnitKeepsItsOwnFailureOnSuccessOnly) {
  const std::string body = "<body><ServerInfo><Address>h:1</Address></ServerInfo></body>";
  CFLGetServerInfoResponse success;
  // The same body gives this specific error with 200 and a positive result with 500, so the status
  // alone decides.
  EXPECT_EQ(decodeText(success, reply(200, "GetServerInfo", body)), CFLGetServerInfoResponse::kMissingUnit);
  CFLGetServerInfoResponse refused;
  EXPECT_GT(decodeText(refused, reply(500, "GetServerInfo", body)), 0);
  EXPECT_EQ(refused.statusCode, 500);
}

TEST(RefusedReply, AlarmCountRefusalKeepsItsFieldsAsTheyWere) {
  CFLCUQueryAlarmCountResponse refused;
  ASSERT_GT(decodeText(refused, reply(500, "cuQueryAlarmCount", "<result count=\"3\"><plan/></result>")), 0);
  // The body announces 3 and holds one plan, yet the count stays at -1 and no name is added: a
  // refusal's body does not reach the fields.
  EXPECT_EQ(refused.count, -1);
  EXPECT_TRUE(refused.planNames.empty());
}
