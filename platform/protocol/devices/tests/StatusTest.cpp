// Device status: the pushed statuses read in 32 bits, the typed cuGetDevDms
// reply, batchGetStatus's body and reply split, AllDeviceStatus's flag list,
// and the sweep through the registry.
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

// Builds a pushed request by hand, with the operation both in the path and in the CFL_Asynch line.
// A negative contentLength stands for the real size of the body.
std::string statusRequest(const char* operation, const std::string& body, int32_t contentLength = -1) {
  if (contentLength < 0) contentLength = static_cast<int32_t>(body.size());
  return std::string("POST http://h:1/") + operation + " HTTP/1.1\r\nContent-Length: " +
         std::to_string(contentLength) + "\r\nCFL_Asynch:operation=" + operation +
         "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

// The reply counterpart: a status line instead of a request line, with the body taken as given, so
// a test supplies its own XML or leaves it malformed.
std::string statusReply(const char* operation, const std::string& body, int32_t contentLength = -1) {
  if (contentLength < 0) contentLength = static_cast<int32_t>(body.size());
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(contentLength) + "\r\nCFL_Asynch:operation=" +
         operation + "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

class Status : public ::testing::Test {
 protected:
  // Fills the registry once, before the sweep asks it for objects.
  static void SetUpTestSuite() { ASSERT_GT(registerDevicesOperations(), 0); }
};

}  // namespace

TEST_F(Status, EveryDefaultObjectRoundTrips) { CFL_DEVICE_STATUS_OPERATIONS(CFL_SWEEP_ROW) }

TEST_F(Status, PushedStatusIsReadInThirtyTwoBits) {
  const struct {
    const char* value;
    // 257 is the telling case: its low 8 bits are 1, so a read in one byte would report the device
    // online. Text that is no number counts as offline.
    uint32_t online;
  } cases[] = {{"1", kDeviceOnline}, {"257", kDeviceOffline}, {"0", kDeviceOffline}, {"x", kDeviceOffline}};
  for (const auto& c : cases) {
    CFLCUDeviceStatusRequest m;
    std::string bytes = statusRequest("cuDeviceStatus", std::string("status=") + c.value + "&id=d1");
    ASSERT_EQ(decodeText(m, bytes), static_cast<int32_t>(bytes.size())) << c.value;
    EXPECT_EQ(onlineStatusOf(m.status), c.online) << c.value;
    EXPECT_STREQ(m.id, "d1");
  }

  CFLDeviceStatusRequest internal;
  internal.status = 1;
  std::strcpy(internal.id, "a");
  ASSERT_EQ(internal.encode(), 0);
  ASSERT_EQ(internal.encode(), 0);  // a re-send is not doubled
  EXPECT_EQ(bodyOf(internal), "status=1&devtype=0&id=a&sn=");

  CFLCUGetDeviceStatusRequest get;
  get.type = 3;
  std::strcpy(get.id, "x");
  ASSERT_EQ(get.encode(), 0);
  EXPECT_EQ(bodyOf(get), "type=3&id=x");
}

TEST_F(Status, DevDmsReplyNeedsBothElements) {
  CFLCUGetDevDmsResponse partial;
  // dmsId is stored, cut from 20 characters to 15 plus the terminator, before the other required
  // element is found missing. The -1 therefore does not mean the object is untouched.
  EXPECT_EQ(
      decodeText(partial, statusReply("cuGetDevDms", "<body><dmsId>" + std::string(20, 'i') + "</dmsId></body>")), -1);
  EXPECT_EQ(std::string(partial.dmsId), std::string(15, 'i'));

  CFLCUGetDeviceInfoRequest info;
  std::memset(info.id, 'i', 300);
  EXPECT_EQ(info.encode(), -1);  // its pair would be cut
  // Ending the text at index 250 leaves 250 characters, which fit; the 300 before did not. The
  // same object encodes once its id is short enough.
  info.id[250] = '\0';
  EXPECT_EQ(info.encode(), 0);
}

TEST_F(Status, BatchStatusBodyAndReply) {
  CFLCUBatchGetStatusRequest batch;
  ASSERT_EQ(batch.buildBody(), 0);
  // An empty batch still writes both keys.
  EXPECT_EQ(std::string(batch.getBody(), static_cast<size_t>(batch.getBodyLength())), "count=0&data=");
  std::strcpy(batch.host, "h");
  batch.port = 2;
  // host and port are set after buildBody, because the start line is made here and not with the
  // body.
  ASSERT_EQ(batch.encode(), 0);
  EXPECT_EQ(wireOf(batch).rfind("POST http://h:2/batchGetStatus HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(wireOf(batch).find("Content-Type: application/octet-stream"), std::string::npos);

  const struct {
    const char* body;
    uint32_t count;
    const char* data;
  } cases[] = {{"count=3&data=a&b=c", 3, "a&b=c"},
               {"data=xyz", 0, "xyz"},  // nothing stated: nothing kept from before
               {"count&data=q", 0, "q"},
               {"count=99&data=ab", 2, "ab"},  // never more than the bytes held
               {"count=4", 0, ""}};
  for (const auto& c : cases) {
    CFLCUBatchGetStatusResponse r;
    // A leftover count is planted, so a parse that did not reset it would show 7 in the cases that
    // state none.
    r.count = 7;
    ASSERT_EQ(r.parseBody(c.body, static_cast<int32_t>(std::strlen(c.body))), 0) << c.body;
    EXPECT_EQ(r.count, c.count) << c.body;
    EXPECT_STREQ(r.data(), c.data) << c.body;
  }
  CFLCUBatchGetStatusResponse r;
  // A null body is refused even though its length claims three bytes.
  EXPECT_EQ(r.parseBody(nullptr, 3), -1);
}

TEST_F(Status, AllDeviceStatusFlags) {
  CFLAllDeviceStatusRequest all;
  // flags is a map, so the entries are written in key order: "a" comes out first although "b" was
  // given first.
  all.flags = {{"b", false}, {"a", true}};
  ASSERT_EQ(all.encode(), 0);
  EXPECT_EQ(bodyOf(all),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<body>\n\t<flag>a=true</flag>\n\t<flag>b=false</flag>\n"
            "</body>\n");

  CFLAllDeviceStatusRequest back;
  // Four rules of the read in one body: the first of two entries with the same name wins, so d
  // stays true; the value must be lower-case "true", so TRUE reads as false; and an entry without
  // "=" is kept under its whole text, here with the value true. Other entries are unaffected by a
  // repeated one.
  std::string bytes = statusRequest("AllDeviceStatus",
                                    "<body><flag>d=true</flag><flag>d=false</flag><flag>dev1=TRUE</flag>"
                                    "<flag>true</flag></body>");
  ASSERT_EQ(decodeText(back, bytes), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(back.flags, (std::map<std::string, bool>{{"d", true}, {"dev1", false}, {"true", true}}));

  CFLAllDeviceStatusResponse shortReply;
  // Two bytes arrive where ten are declared; this reply reports that as -1.
  EXPECT_EQ(decodeText(shortReply, statusReply("AllDeviceStatus", "ab", 10)), -1);
}
