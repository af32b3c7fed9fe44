// Resources, domains, maps and lookups: bodies, the e-map reply's helper XML,
// the hosts a server's list may name, and the sweep through the registry.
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

// Builds a reply by hand, so that it can be malformed in ways encode would not produce. A negative
// contentLength means the real size of the body; a larger one than the body makes a reply that was
// cut short.
std::string resourceReply(const char* operation, const std::string& body, int32_t contentLength = -1) {
  if (contentLength < 0) contentLength = static_cast<int32_t>(body.size());
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(contentLength) + "\r\nCFL_Asynch:operation=" +
         operation + "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

class Resources : public ::testing::Test {
 protected:
  // Runs once for the suite, ahead of the sweep, which makes its objects through the registry.
  static void SetUpTestSuite() { ASSERT_GT(registerDevicesOperations(), 0); }
};

}  // namespace

TEST_F(Resources, EveryDefaultObjectRoundTrips) { CFL_RESOURCE_OPERATIONS(CFL_SWEEP_ROW) }

TEST_F(Resources, RequestBodies) {
  CFLCUGetDomainADSByIdRequest ads;
  ads.id = 3;
  ads.type = 1;
  ASSERT_EQ(ads.encode(), 0);
  EXPECT_EQ(bodyOf(ads), "id=3&type=1");

  CFLCUGetManuFacByIDRequest manufac;
  EXPECT_EQ(manufac.unit, OP_CLIENT);
  std::strcpy(manufac.id, "D01");
  ASSERT_EQ(manufac.encode(), 0);
  // The trailing "&" belongs to this form, and the read below must consume it too: the returned
  // count is the size of the full wire.
  EXPECT_EQ(bodyOf(manufac), "id=D01&");
  CFLCUGetManuFacByIDRequest back;
  const std::string wire = wireOf(manufac);
  EXPECT_EQ(decodeText(back, wire), static_cast<int32_t>(wire.size()));
  EXPECT_STREQ(back.id, "D01");

  // A resource URL its pair buffer would cut is refused, not sent cut.
  CFLGetResourceRequest resource;
  // 376 characters fit and 500 do not; the exact limit lies between and is not pinned here. The
  // second encode uses an object that has already been encoded once, so earlier success must not
  // hide the refusal.
  resource.ResURL = std::string(376, 'u');
  ASSERT_EQ(resource.encode(), 0);
  resource.ResURL = std::string(500, 'u');
  EXPECT_EQ(resource.encode(), -1);

  CFLCUGetEmapInfoRequest emap;
  std::strcpy(emap.host, "10.0.0.2");
  emap.port = 9000;
  ASSERT_EQ(emap.encode(), 0);
  // Searching backwards from position 0 can match just at the start, so this is a prefix test. The
  // start line takes host and port from the fields and its path from the operation name.
  EXPECT_EQ(wireOf(emap).rfind("POST http://10.0.0.2:9000/getEmapInfo HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(wireOf(emap).find("Content-Type: application/octet-stream"), std::string::npos);
  // The request has no body, yet it still names a content type.
  EXPECT_EQ(emap.ContentLength, 0);
}

TEST_F(Resources, EmapReplyAndQueryFile) {
  CFLCUGetEmapInfoResponse emap;
  std::strcpy(emap.ip, "a|b");
  emap.port = -1;
  // The list of hosts travels as one text: the "|" is neither escaped nor split on by encode or
  // decode, and the one in ip is plain text as well.
  emap.addr = "h1:8080|h2";
  ASSERT_EQ(emap.encode(), 0);
  // Compared byte for byte, so the tabs, the missing space before "?>" and the order ip, port,
  // addr are all fixed.
  EXPECT_EQ(bodyOf(emap),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<body>\n\t<ip>a|b</ip>\n\t<port>-1</port>\n"
            "\t<addr>h1:8080|h2</addr>\n</body>\n");
  CFLCUGetEmapInfoResponse back;
  std::string wire = wireOf(emap);
  EXPECT_EQ(decodeText(back, wire), static_cast<int32_t>(wire.size()));
  EXPECT_STREQ(back.ip, "a|b");
  EXPECT_EQ(back.port, -1);
  EXPECT_STREQ(back.addr.c_str(), "h1:8080|h2");

  CFLCUGetEmapInfoResponse notXml;
  wire = resourceReply("getEmapInfo", "not xml at all");
  EXPECT_EQ(decodeText(notXml, wire), -1) << "a reply that is no document does not read";
  CFLCUGetEmapInfoResponse badPort;
  // The whole text has to be a number: reading just the leading digits would have given 80 and
  // hidden the damage.
  wire = resourceReply("getEmapInfo", "<body><ip>a</ip><port>80x</port></body>");
  EXPECT_EQ(decodeText(badPort, wire), -1) << "a port that is no number does not read";

  CFLCUQueryFileResponse file;
  // Six bytes arrive where 100 are declared, which gives -2; a complete body that lacks a required
  // element gives -1, as the next check shows.
  EXPECT_EQ(decodeText(file, resourceReply("cuQueryFile", "<body>", 100)), -2);
  std::strcpy(file.wanUrl, "old");
  // wanUrl is present, yet the old value stays: the read fails on something else before it stores
  // wanUrl.
  EXPECT_EQ(decodeText(file, resourceReply("cuQueryFile", "<body><wanUrl>w</wanUrl></body>")), -1);
  EXPECT_STREQ(file.wanUrl, "old");
}

TEST_F(Resources, OnlyPlainHostsAreProbed) {
  // The refused characters have a meaning of their own in a URL or a header: "/" starts the path,
  // "@" ends the user part, a line break ends the header line and a space ends the target. Colons
  // pass, because an IPv6 address such as ::1 needs them. An empty host is refused as well.
  const struct {
    const char* host;
    bool plain;
  } cases[] = {{"10.0.0.1", true}, {"emap-1.example_net", true}, {"::1", true},      {"", false},
               {"a/b", false},     {"user@host", false},         {"h\r\nX: y", false}, {"a b", false}};
  for (const auto& c : cases) EXPECT_EQ(isPlainHost(c.host), c.plain) << c.host;
}
