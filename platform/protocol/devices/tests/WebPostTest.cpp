// Web posts of cascade and PCS management and "linkedResource": the URL,
// content type and bodies they write, what their replies keep, and the sweep
// of every class through the registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/protocol/devices/DevicesMessages.h"
#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/WireText.h"

using namespace cfl;
using cfl::testing::wireOf;

namespace {

using cfl::testing::bodyOf;
using cfl::testing::decodeText;

// By default the header announces the real body size. A larger contentLength makes a reply that is
// still short: "abc" with 10 announces ten bytes and carries three.
std::string reply(const char* operation, const std::string& body, int32_t contentLength = -1) {
  if (contentLength < 0) contentLength = static_cast<int32_t>(body.size());
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(contentLength) + "\r\nCFL_Asynch:operation=" +
         operation + "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

// The two ids differ, so a pair written under the wrong key or in the wrong place shows up in the
// body.
template <class T>
void fillCoded(T& m) {
  m.sessionId = 3;
  m.domainId = 9;
  std::strcpy(m.code, "001");
}

class WebPosts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_GT(registerDevicesOperations(), 0); }
};

}  // namespace

TEST_F(WebPosts, EveryDefaultObjectRoundTrips) { CFL_WEB_POST_OPERATIONS(CFL_SWEEP_ROW) }

TEST_F(WebPosts, CodedPostsWriteTheirPairsInTheirOrder) {
  struct Case {
    const char* what;
    CFLWebCodedPost* (*make)();
    const char* url;
    const char* body;
  };
  // The expected bodies pin two pair orders: the organization posts write sessionId first, the
  // device and channel posts domainId first.
  const Case cases[] = {
      {"deleteOrganization", []() -> CFLWebCodedPost* { return new CFLWebDeleteOrganizationRequest; },
       "http://10.1.1.1:80/admin/cascade_deleteOrg.action", "sessionId=3&domainId=9&orgCode=001"},
      {"deleteDevice", []() -> CFLWebCodedPost* { return new CFLWebDeleteDeviceRequest; },
       "http://10.1.1.1:80/admin/cascade_deleteDev.action", "domainId=9&sessionId=3&deviceCode=001"},
      {"changeChannelOwer", []() -> CFLWebCodedPost* { return new CFLWebChangeChnOwerRequest; },
       "http://10.1.1.1:80/admin/cascade_changeChnOwer.action", "domainId=9&sessionId=3&channelId=001"},
      {"pcsDeleteOrganization", []() -> CFLWebCodedPost* { return new CFLWebPcsDeleteOrganizationRequest; },
       "http://10.1.1.1:80/admin/access_deleteOrg.action", "sessionId=3&domainId=9&orgCode=001"},
      {"pcsDeleteDevice", []() -> CFLWebCodedPost* { return new CFLWebPcsDeleteDeviceRequest; },
       "http://10.1.1.1:80/admin/access_deleteDev.action", "domainId=9&sessionId=3&deviceCode=001"},
  };
  for (const Case& c : cases) {
    dsl::DRef<CFLWebCodedPost> m(c.make());
    std::strcpy(m->host, "10.1.1.1:80");
    fillCoded(*m);
    ASSERT_EQ(m->encode(), 0) << c.what;
    EXPECT_STREQ(m->URL, c.url) << c.what;
    EXPECT_EQ(bodyOf(*m), c.body) << c.what;
    const std::string wire = wireOf(*m);
    EXPECT_NE(wire.find("Content-Type: application/x-www-form-urlencoded;charset=UTF-8\r\n"), std::string::npos);
    // The "&" closes the name, so a longer operation name that merely starts with c.what does not
    // match. The case names must therefore be spelled exactly as on the wire.
    EXPECT_NE(wire.find(std::string("CFL_Asynch:operation=") + c.what + "&"), std::string::npos) << wire;
  }

  // A long code text goes out whole; one holding "&" is refused.
  CFLWebDeleteDeviceRequest longCode;
  // No terminator is written, so the text must end at a zero already in the array or at the
  // field's capacity.
  std::memset(longCode.code, 'c', 4095);
  ASSERT_EQ(longCode.encode(), 0);
  EXPECT_EQ(bodyOf(longCode), "domainId=0&sessionId=0&deviceCode=" + std::string(4095, 'c'));
  // Written out, this would read as the pair "deviceCode=a" and a separate piece "b".
  std::strcpy(longCode.code, "a&b");
  EXPECT_EQ(longCode.encode(), -1);
}

TEST_F(WebPosts, UserListAndCallerBodies) {
  CFLWeb_DeleteUserChnRequest users;
  users.domainId = 9;
  users.sessionId = 3;
  // The user list was never filled, yet its key is still written, with nothing behind the "=".
  ASSERT_EQ(users.encode(), 0);
  EXPECT_EQ(bodyOf(users), "domainId=9&sessionId=3&userids=");
  // This is 2^31, one more than the largest int32_t, so the same bits read as -2147483648.
  users.domainId = 2147483648u;  // written signed
  ASSERT_EQ(users.encode(), 0);
  EXPECT_EQ(bodyOf(users), "domainId=-2147483648&sessionId=3&userids=");

  // The short and long shapes send the caller's form; an empty host puts the
  // path right behind "http://".
  CFLWebAddOrganizationRequest cascade;
  CFLWebPcsAddOrganizationRequest pcs;
  const char form[] = "orgCode=1&name=n";
  for (CFLMessageRequest* m : {static_cast<CFLMessageRequest*>(&cascade), static_cast<CFLMessageRequest*>(&pcs)}) {
    // The size leaves out the literal's NUL, so 16 bytes are set. A layout without fields writes
    // no form of its own, and encoding keeps this body.
    m->pdu().setBody(form, sizeof form - 1);
    ASSERT_EQ(m->encode(), 0);
    EXPECT_EQ(bodyOf(*m), form);
  }
  EXPECT_STREQ(cascade.URL, "http:///admin/cascade_addOrg.action");
  EXPECT_STREQ(pcs.URL, "http:///admin/access_addOrg.action");
  // Twins differ only in the path and the operation name.
  std::string a = wireOf(cascade);
  std::string b = wireOf(pcs);
  // Each count is the length of the text searched for (14 and 13, then 25 and 28), so exactly the
  // differing names give way to a common mark. A name that is not found makes replace throw.
  a.replace(a.find("cascade_addOrg"), 14, "X");
  b.replace(b.find("access_addOrg"), 13, "X");
  a.replace(a.find("operation=addOrganization"), 25, "Y");
  b.replace(b.find("operation=pcsAddOrganization"), 28, "Y");
  EXPECT_EQ(a, b);
}

TEST_F(WebPosts, RepliesAndReceivedPosts) {
  const struct {
    const char* body;
    const char* result;
  } cases[] = {{"", ""}, {"success", "success"}, {"01234567890123456789", "012345678901234"}};
  // The last case has 20 characters and keeps 15, the room in result next to its terminator. The
  // decode still returns the full byte count.
  for (const auto& c : cases) {
    CFLWebPcsDeleteDeviceResponse m;
    std::string bytes = reply("pcsDeleteDevice", c.body);
    EXPECT_EQ(decodeText(m, bytes), static_cast<int32_t>(bytes.size())) << c.body;
    EXPECT_STREQ(m.result, c.result);
  }
  CFLWebAddDeviceResponse shortReply;
  std::strcpy(shortReply.result, "kept");
  // Three of ten announced bytes are there, so decoding ends before the body is read and result is
  // not cleared.
  EXPECT_EQ(decodeText(shortReply, reply("addDevice", "abc", 10)), -1);
  EXPECT_STREQ(shortReply.result, "kept");

  // A received coded post keeps its form unparsed.
  CFLWebDeleteOrganizationRequest sent;
  fillCoded(sent);
  ASSERT_EQ(sent.encode(), 0);
  CFLWebDeleteOrganizationRequest received;
  const std::string wire = wireOf(sent);
  // Only a response has its body copied into a field; a request is consumed whole and its fields
  // stay at their defaults.
  EXPECT_EQ(decodeText(received, wire), static_cast<int32_t>(wire.size()));
  EXPECT_EQ(received.sessionId, 0u);
  EXPECT_STREQ(received.code, "");
  EXPECT_EQ(bodyOf(received), "sessionId=3&domainId=9&orgCode=001");
}

TEST_F(WebPosts, LinkedResourceKeepsTheSendersBody) {
  CFLGetLinkedResourceRequest get;
  std::strcpy(get.host, "h");
  get.port = 7;
  ASSERT_EQ(get.encode(), 0);
  EXPECT_STREQ(get.URL, "http://h:7/linkedResource");
  EXPECT_EQ(wireOf(get).find("Content-Type"), std::string::npos);

  CFLGetLinkedResourceResponse r;
  // With 40 of 100 bytes the result is -2, not the -1 of a short web reply: a body that is not
  // parsed waits for the rest.
  EXPECT_EQ(decodeText(r, reply("linkedResource", std::string(40, 'x'), 100)), -2);
  CFLGetLinkedResourceResponse large;
  // This body is short too, but an announced length of CFL_MAX_BODY_LEN or more counts as
  // complete, since the rest is collected outside the message.
  std::string bytes = reply("linkedResource", std::string(8192, 'x'), 9000);
  EXPECT_EQ(decodeText(large, bytes), static_cast<int32_t>(bytes.size()));
}
