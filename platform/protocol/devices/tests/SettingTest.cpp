// Device settings, configuration and stored data: the bodies, cuSaveData's
// payload between its pairs (by length), the replies' checks, and the sweep.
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

// Wraps the elements in the XML declaration and a body element, so the default length counts those
// too: with no elements the body is 54 bytes. An explicit contentLength overrides the count, to
// declare more than is sent.
std::string settingReply(const char* operation, const std::string& elements, int32_t contentLength = -1) {
  std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<body>" + elements + "</body>\n";
  if (contentLength < 0) contentLength = static_cast<int32_t>(body.size());
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(contentLength) + "\r\nCFL_Asynch:operation=" +
         operation + "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

class Settings : public ::testing::Test {
 protected:
  // The sweep below depends on this: it looks its classes up in the registry.
  static void SetUpTestSuite() { ASSERT_GT(registerDevicesOperations(), 0); }
};

}  // namespace

TEST_F(Settings, EveryDefaultObjectRoundTrips) { CFL_DEVICE_SETTING_OPERATIONS(CFL_SWEEP_ROW) }

TEST_F(Settings, FormBodies) {
  CFLCUDeviceSetRequest set;
  set.stream = 1;
  set.rate = 25;
  std::strcpy(set.devid, "d");
  ASSERT_EQ(set.encode(), 0);
  // Numbers come first and the two texts last, whatever order the fields were set in; unset fields
  // are still written.
  EXPECT_EQ(bodyOf(set), "clientid=0&channelno=0&extend=0&stream=1&size=0&quality=0&rate=25&cameraid=&devid=d");

  CFLCUResetDeviceRequest reset;
  std::strcpy(reset.id, "x");
  reset.command = 2;
  ASSERT_EQ(reset.encode(), 0);
  EXPECT_EQ(bodyOf(reset), "id=x&channelno=0&command=2");

  CFLBatchSetDevPropRequest batch;
  const char xml[] = "<a/>";
  // The size leaves out the literal's terminator, so the body is four bytes. It is placed on the
  // PDU before encode, which sends it unchanged as text/xml instead of writing pairs.
  batch.pdu().setBody(xml, sizeof xml - 1);
  ASSERT_EQ(batch.encode(), 0);
  EXPECT_NE(wireOf(batch).find("Content-Type: text/xml\r\n"), std::string::npos);
  EXPECT_EQ(bodyOf(batch), "<a/>");
}

TEST_F(Settings, SaveDataCarriesItsPayloadByLength) {
  CFLCUSaveDataRequest save;
  save.clientid = 5;
  std::strcpy(save.filename, "OSDSET");
  // buildBody fills the object's own buffer without encoding the message. The result is read with
  // its length, since a payload may hold a NUL that would end a C string early.
  ASSERT_EQ(save.buildBody(), 0);
  EXPECT_EQ(std::string(save.getBody(), static_cast<size_t>(save.getBodyLength())),
            "clientid=5&filename=OSDSET&tvwallId=0&taskId=0&count=0&desc=&type=0&data=&devId=&remaintime=0&"
            "tasksortpri=4294967295");

  // The explicit length 7 is needed: built from the literal alone, the string would stop after
  // "a".
  const std::string payload("a\0b=c&d", 7);  // NUL, "=" and "&" travel as they are
  save.setData(payload.data(), static_cast<int32_t>(payload.size()));
  ASSERT_EQ(save.buildBody(), 0);
  const std::string body(save.getBody(), static_cast<size_t>(save.getBodyLength()));
  // setData takes the payload's length as count, seven here. The payload itself contains "&" and
  // "=", so its end cannot be found by looking for the next separator; count tells where it is.
  EXPECT_NE(body.find("&count=7&"), std::string::npos);
  EXPECT_NE(body.find("&data=" + payload + "&devId="), std::string::npos) << body;

  // No URL: the start line has an empty target.
  ASSERT_EQ(save.pdu().setBody(save.getBody(), save.getBodyLength()), 0);
  // The body was put on the PDU by hand, so its length and content type are set by hand too,
  // before encode writes the headers.
  save.ContentLength = save.getBodyLength();
  save.contentTypeCode = HTTP_CONTENT_OCTET_STREAM;
  ASSERT_EQ(save.encode(), 0);
  // The two spaces after POST enclose the empty target.
  EXPECT_EQ(wireOf(save).rfind("POST  HTTP/1.1\r\n", 0), 0u);
}

TEST_F(Settings, ReplyChecks) {
  CFLCUDeviceSetResponse set;
  // The body holds 54 bytes and 100 are declared, so the reply is incomplete: -2.
  EXPECT_EQ(decodeText(set, settingReply("cuDevSet", "", 100)), -2);
  CFLCUDeviceSetResponse noUseless;
  // The missing useless element fails the read, but clientname is already stored by then. The
  // level of 300 is dropped and the field stays 0; it does not wrap to 44, as cutting it to 8 bits
  // would.
  EXPECT_EQ(decodeText(noUseless, settingReply("cuDevSet", "<clientname>c</clientname><level>300</level>")), -1);
  EXPECT_STREQ(noUseless.clientname, "c");
  EXPECT_EQ(noUseless.level, 0u);  // 300 is no 8-bit value: not read

  CFLCUQueryDeviceSettingResponse query;
  // Fields are looked up as rate, quality, size, so what was read before the gap stays in the
  // object although the result is -1.
  EXPECT_EQ(decodeText(query, settingReply("cuQueryDevSetting", "<rate>1</rate><size>2</size>")), -1);
  EXPECT_EQ(query.rate, 1u);
  EXPECT_EQ(query.size, 0u);  // after the missing quality: not read

  CFLCUResetDeviceResponse reset;
  std::string bytes = settingReply("cuResetDevice", "");
  // cuResetDevice requires no element, while cuSaveConfig, given the same empty body, fails for
  // want of one.
  EXPECT_EQ(decodeText(reset, bytes), static_cast<int32_t>(bytes.size()));
  CFLCUSaveConfigResponse config;
  EXPECT_EQ(decodeText(config, settingReply("cuSaveConfig", "")), -1);

  CFLBatchSetDevPropResponse batch;
  // An incomplete body gives -1 for this class, where cuDevSet gives -2, so the two codes cannot
  // be told apart in the same way for every reply.
  EXPECT_EQ(decodeText(batch, settingReply("BatchSetDevProp", "", 100)), -1);
}
