// Alarm transfer: the attached blocks as Base64 both ways (count is the text's
// length on send and the bytes' after parseBody), the body's pairs and their
// order, the announced retransfer names, refused free text, and the sweep.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/protocol/alarm/AlarmFamilyMessages.h"
#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/WireText.h"

using namespace cfl;

namespace {

class Transfer : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite; a result of 0 or less fails the suite's set-up.
  static void SetUpTestSuite() { ASSERT_GT(registerAlarmOperations(), 0); }
};

// Copies by length, so a NUL inside the body could not shorten the text being compared.
std::string bodyOf(const CFLTransferAlarmRequest& r) { return std::string(r.getBody(), r.getBodyLength()); }

}  // namespace

TEST_F(Transfer, EveryDefaultObjectRoundTrips) { CFL_ALARM_TRANSFER_OPERATIONS(CFL_SWEEP_ROW) }

TEST_F(Transfer, AttachedBytesTravelAsBase64) {
  CFLTransferAlarmRequest sent;
  // The NUL in the middle would end a plain C string after "a". The bytes 61 00 63 encode to
  // "YQBj", so three bytes become a count of 4.
  const char bytes[] = {'a', '\0', 'c'};
  sent.setData(bytes, 3);
  EXPECT_EQ(sent.count, 4u);
  EXPECT_STREQ(sent.getData(), "YQBj");
  sent.AlarmID = "al-1";
  sent.Message = "door open";
  sent.Time = -5;
  sent.Channel = -2;
  sent.retransNames = {"n0", "n1"};
  ASSERT_EQ(sent.buildBody(), 0);
  const std::string body = bodyOf(sent);
  // rfind with position 0 matches only at the very start, which pins the order of the leading
  // pairs.
  EXPECT_EQ(body.rfind("srcId=0&username=&dstId=0&handle=0&alarmChkMessage=&AlarmID=al-1&", 0), 0u);
  EXPECT_NE(body.find("&Time=-5&DeviceType=0&AlarmLevel=0&count=4&data=YQBj&picDataLen=0&picData=&Message=door "
                      "open&retransCount=2&retransName_0=n0&retransName_1=n1&AlarmSourceType=0&"),
            std::string::npos)
      << body;
  // setData has already encoded the bytes, so a second build must neither encode them again nor
  // append to the first text.
  ASSERT_EQ(sent.buildBody(), 0);
  EXPECT_EQ(bodyOf(sent), body);  // built again: the same text

  CFLTransferAlarmRequest read;
  ASSERT_EQ(read.parseBody(body.c_str(), static_cast<int32_t>(body.size())), 0);
  // The same field changes its meaning here: 4 characters of text on the wire become 3 decoded
  // bytes.
  EXPECT_EQ(read.count, 3u);
  EXPECT_EQ(std::string(read.getData(), read.getDataLength()), std::string(bytes, 3));
  EXPECT_EQ(read.AlarmID, "al-1");
  EXPECT_EQ(read.Message, "door open");
  EXPECT_EQ(read.Time, -5);
  EXPECT_EQ(read.Channel, -2);
  EXPECT_EQ(read.retransNames, (std::vector<std::string>{"n0", "n1"}));
  EXPECT_EQ(read.getPicDataLength(), 0u);
}

TEST_F(Transfer, ReceivedBodies) {
  // In the third case retransName_0 comes before any count, index 5 lies outside the announced 2
  // and "01" is not the plain spelling of 1, so one of the four names is left. In the last case
  // the walk stops at "&&", so the count and data behind it are not read and count stays 0.
  const struct {
    const char* body;
    uint32_t count;
    size_t names;
    const char* username;
  } cases[] = {
      {"count=0&data=YQBj", 0, 0, ""},                                      // a text without its count
      {"count=4&data=not*base64", 0, 0, ""},                                // never more than the bytes held
      {"retransName_0=early&retransCount=2&retransName_5=x&retransName_1=y&retransName_01=z", 0, 1, ""},
      {" username =  sp  &count=4&data=YQBj", 3, 0, "  sp  "},             // the key trimmed, the value not
      {"username=a&&count=4&data=YQBj", 0, 0, "a"},                         // an empty piece ends the walk
  };
  for (const auto& c : cases) {
    CFLTransferAlarmRequest r;
    ASSERT_EQ(r.parseBody(c.body, static_cast<int32_t>(std::strlen(c.body))), 0);
    EXPECT_EQ(r.count, c.count) << c.body;
    EXPECT_EQ(r.retransNames.size(), c.names) << c.body;
    EXPECT_STREQ(r.username, c.username);
  }
  CFLTransferAlarmRequest none;
  // A null text is refused even though the length claims 3 bytes.
  EXPECT_EQ(none.parseBody(nullptr, 3), -1);
}

TEST_F(Transfer, FreeTextThatWouldBreakPairsIsRefused) {
  // Each of these would change how the pairs split: "a&b" would end the value after "a" and leave
  // "b" as a piece of its own.
  for (const char* message : {"a&b", "k=v", "line\r\nnext"}) {
    CFLTransferAlarmRequest r;
    r.Message = "ok";
    // A good body is built first, so that there is something to compare after the refusal.
    ASSERT_EQ(r.buildBody(), 0);
    const std::string before = bodyOf(r);
    r.Message = message;
    EXPECT_EQ(r.buildBody(), -1) << message;
    EXPECT_EQ(bodyOf(r), before);  // the previous body stays
  }
  CFLTransferAlarmRequest lost;
  // count is a public field, so it can be set without setData; the build has to notice the
  // mismatch.
  lost.count = 5;  // a length without its data
  EXPECT_EQ(lost.buildBody(), -1);
}

TEST_F(Transfer, LargePayloadIsNeverCut) {
  CFLTransferAlarmRequest sent;
  // 100000 bytes become 133336 Base64 characters (33334 groups of four), far beyond a small fixed
  // buffer.
  const std::string picture(100000, '\x7f');
  sent.setPicData(picture.data(), static_cast<uint32_t>(picture.size()));
  // Fills all but the last byte, which stays as the terminator; the 4095 expected below is the
  // longest text the array can hold.
  std::memset(sent.alarmChkMessage, 'm', sizeof sent.alarmChkMessage - 1);
  ASSERT_EQ(sent.buildBody(), 0);
  CFLTransferAlarmRequest read;
  ASSERT_EQ(read.parseBody(sent.getBody(), static_cast<int32_t>(sent.getBodyLength())), 0);
  EXPECT_EQ(std::string(read.getPicData(), read.getPicDataLength()), picture);
  EXPECT_EQ(std::strlen(read.alarmChkMessage), 4095u);
  EXPECT_EQ(read.AlarmSourceType, 0u);
}
