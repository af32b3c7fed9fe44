// The traffic family's bodies written by hand: the police survey notice, the
// typed traffic payloads, the device traffic-flow document and the option
// commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/WireText.h"
#include "platform/protocol/traffic/TrafficMessages.h"

using namespace cfl;

namespace {

using cfl::testing::bodyOf;
using cfl::testing::decodeText;
using cfl::testing::wireOf;

std::string built(const CFLTrafficMsgRequest& m) { return std::string(m.getBody(), m.getBodyLength()); }

// Wraps a device flow document in a request that states its true length, so the reading tests
// below see the rules for the XML and never the wait for more bytes.
std::string flowPdu(const std::string& xml) {
  return "POST http://h:1/devTrafficFlow HTTP/1.1\r\nContent-Length: " + std::to_string(xml.size()) +
         "\r\nCFL_Asynch:operation=devTrafficFlow&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + xml;
}

}  // namespace

// The survey list is an XML document: an entity's "&" used to cut it.
TEST(TrafficBodies, PoliceSurveyKeepsItsWholeDocument) {
  struct Case {
    std::string body;
    uint32_t type;
    const char* data;
  };
  // data takes the rest of the body once it is reached, so a type placed after it becomes part of
  // the text and _opreateType stays 0. A body that starts with "&" yields no pairs: the parse
  // still succeeds, and the data is an empty string, not null.
  const Case cases[] = {
      {"_opreateType=2&data=<Survey>a</Survey>", 2, "<Survey>a</Survey>"},
      {"_opreateType=3&data=<Survey>a&amp;b</Survey>", 3, "<Survey>a&amp;b</Survey>"},
      {"data=x&y&_opreateType=4", 0, "x&y&_opreateType=4"},
      {"&data=x", 0, ""},
  };
  for (const Case& c : cases) {
    CFL_NotifyPoliceSurveryRequest notice;
    ASSERT_EQ(notice.parseBody(c.body.c_str(), static_cast<int32_t>(c.body.size())), 0) << c.body;
    EXPECT_EQ(notice._opreateType, c.type) << c.body;
    ASSERT_NE(notice.getData(), nullptr);
    EXPECT_STREQ(notice.getData(), c.data) << c.body;
  }
  CFL_NotifyPoliceSurveryRequest notice;
  const std::string first = "data=one";
  ASSERT_EQ(notice.parseBody(first.c_str(), static_cast<int32_t>(first.size())), 0);
  // The failed parse must not clear the document already held.
  EXPECT_EQ(notice.parseBody(nullptr, 5), -1);
  EXPECT_STREQ(notice.getData(), "one");
  // A stated length shorter than the text reads no further than it.
  const std::string longer = "data=abcdef";
  // Only the first 8 of the 11 characters may be read: five for "data=" and then abc. The buffer
  // goes on after them, so a reader that looked for the terminator would return abcdef.
  ASSERT_EQ(notice.parseBody(longer.c_str(), 8), 0);
  EXPECT_STREQ(notice.getData(), "abc");
  // The notice goes out with an empty body whatever the buffer held.
  std::strcpy(reinterpret_cast<char*>(notice.getBody()), "left over");
  ASSERT_EQ(notice.encode(), 0);
  EXPECT_EQ(notice.ContentLength, 0);
}

TEST(TrafficBodies, TrafficPayloadGoesOutByItsLength) {
  CFLTrafficMsgRequest empty;
  ASSERT_EQ(empty.buildBody(), 0);
  // An unset type is all ones in 32 bits and is written that way, so a fresh message shows
  // 4294967295 and not 0.
  EXPECT_EQ(built(empty), "type=4294967295&count=0&data=");

  CFLTrafficMsgRequest gps;
  gps.type = 200;
  const char payload[] = "lat=1&lon=2\0tail";
  // sizeof counts the terminator that the compiler adds, so one is taken off. That leaves 16
  // bytes: 11 before the inner zero, the zero itself and 4 after it. strlen would have sent only
  // the first 11.
  gps.setData(payload, sizeof payload - 1);
  ASSERT_EQ(gps.buildBody(), 0);
  EXPECT_EQ(built(gps), std::string("type=200&count=16&data=") + std::string(payload, sizeof payload - 1));
  ASSERT_EQ(gps.buildBody(), 0);  // built twice: the same body
  // The head "type=200&count=16&data=" is 23 characters. A second build must start over instead of
  // appending, or the length would grow.
  EXPECT_EQ(gps.getBodyLength(), 23 + 16);

  // A null pointer with a length clears the payload and sets count to 0, so the two fields agree
  // again.
  gps.setData(nullptr, 4);
  EXPECT_EQ(gps.count, 0u);
  EXPECT_EQ(gps.getData(), nullptr);
  gps.count = 5;  // a count without its bytes
  const std::string before = built(gps);
  EXPECT_EQ(gps.buildBody(), -1);
  // The refusal comes before the body is touched, so the last good body and its length are still
  // there after the -1.
  EXPECT_EQ(built(gps), before);
}

// The payload used to end at its first "&" and be copied as C text.
TEST(TrafficBodies, TrafficPayloadIsReadToItsStatedLength) {
  struct Case {
    std::string body;
    uint32_t type;
    std::string data;
  };
  // The stated count wins when it is no larger than what arrived: 3 of abcdef gives abc, while 99
  // gives the 5 bytes of short. Without a count the payload runs to the end of the body,
  // separators included. A leading "&" stops the reading at once, which leaves the type at its
  // all-ones default and no data.
  const Case cases[] = {
      {"type=2&count=7&data=a&b=c&d", 2, "a&b=c&d"},
      {std::string("type=2&count=5&data=a\0b&c", 25), 2, std::string("a\0b&c", 5)},
      {"type=2&count=3&data=abcdef", 2, "abc"},
      {"type=2&count=99&data=short", 2, "short"},
      {"type=2&data=x&y", 2, "x&y"},
      {"&type=2&data=x", 0xFFFFFFFFu, ""},
      {"type=2&count=9&data=\t 12 34\r\n", 2, "\t 12 34\r\n"},  // blanks are payload bytes
      {"type=2&count=3&data= \t ", 2, " \t "},
  };
  for (const Case& c : cases) {
    CFLTrafficMsgRequest got;
    ASSERT_EQ(got.parseBody(c.body.data(), static_cast<int32_t>(c.body.size())), 0);
    EXPECT_EQ(got.type, c.type);
    EXPECT_EQ(got.getDataLength(), c.data.size());
    // getData may be null when there is no payload, and building a string from a null pointer is
    // undefined, hence the test. The length comes from count because the bytes may include zeros.
    const std::string held = got.getData() ? std::string(reinterpret_cast<const char*>(got.getData()), got.count) : "";
    EXPECT_EQ(held, c.data);
  }
  CFLTrafficMsgRequest got;
  EXPECT_EQ(got.parseBody(nullptr, 3), -1);
}

TEST(TrafficBodies, DeviceFlowDocumentWritesAtMostEightLanes) {
  CFLDevTrafficFlowRequest none;
  std::strcpy(none.channelId, "ch<1>");
  std::strcpy(none.direct, "N");
  ASSERT_EQ(none.encode(), 0);
  const std::string empty = bodyOf(none);
  EXPECT_EQ(empty.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DevTrafficFlow>\n\t<channelId>ch&lt;1&gt;", 0), 0u)
      << empty;
  EXPECT_EQ(empty.find("flowState"), std::string::npos);

  CFLDevTrafficFlowRequest nine;
  // The array has eight lanes but the number is a free field. The writer states 9 as given and
  // limits only the elements, so it never reads past flowState[7].
  nine.trafficLaneNum = 9;
  nine.flowState[0].DateTime = -7;
  nine.flowState[0].AverageSpeed = 12.5f;
  nine.flowState[7].Volume = 33;
  // So small a value is printed with an exponent. Fixed notation with six decimals would have
  // turned it into zero.
  nine.flowState[2].SpaceHeadway = 1e-7f;
  ASSERT_EQ(nine.encode(), 0);
  const std::string text = bodyOf(nine);
  size_t lanes = 0;
  // The space in the search text limits it to opening tags that carry attributes. Starting again
  // one character further on keeps the loop from finding the same element twice.
  for (size_t at = text.find("<flowState "); at != std::string::npos; at = text.find("<flowState ", at + 1)) ++lanes;
  EXPECT_EQ(lanes, 8u);
  EXPECT_NE(text.find("<flowState DateTime=\"-7\" DetectorID=\"0\" Volume=\"0\" FlowRate=\"0\" AverageSpeed=\"12.5\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("SpaceHeadway=\"1e-07\""), std::string::npos);

  CFLDevTrafficFlowRequest back;
  ASSERT_GT(decodeText(back, wireOf(nine)), 0);
  EXPECT_EQ(back.trafficLaneNum, 9);
  EXPECT_EQ(back.flowState[0].DateTime, -7);
  // Exact comparison works because 12.5 has an exact binary form and a short decimal one, so
  // nothing is rounded on the way.
  EXPECT_EQ(back.flowState[0].AverageSpeed, 12.5f);
  EXPECT_EQ(back.flowState[7].Volume, 33);
}

TEST(TrafficBodies, DeviceFlowReadingRules) {
  std::string ten = "<DevTrafficFlow><channelId>c</channelId><direct>WEST</direct><trafficLaneNum>2</trafficLaneNum>";
  // Volumes 1 to 10 number the elements, so the value in the last slot shows which ones were kept.
  // The document states two lanes and eight are still stored: the reader goes by the elements
  // present, up to the size of the array.
  for (int i = 0; i < 10; ++i) ten += "<flowState Volume=\"" + std::to_string(i + 1) + "\" FlowRate=\"5\"/>";
  ten += "<flowState/></DevTrafficFlow>";
  CFLDevTrafficFlowRequest got;
  ASSERT_GT(decodeText(got, flowPdu(ten)), 0);
  EXPECT_STREQ(got.direct, "WES");
  EXPECT_EQ(got.trafficLaneNum, 2);
  EXPECT_EQ(got.flowState[7].Volume, 8);  // the 9th and 10th are dropped

  // The three head elements must be present but may be empty, which gives a lane number of 0. A
  // lane attribute that is absent reads as 0 too.
  CFLDevTrafficFlowRequest partial;
  ASSERT_GT(decodeText(partial, flowPdu("<DevTrafficFlow><channelId/><direct/><trafficLaneNum/>"
                                        "<flowState FlowRate=\"4\"/></DevTrafficFlow>")),
            0);
  EXPECT_EQ(partial.flowState[0].Volume, 0);
  EXPECT_EQ(partial.flowState[0].FlowRate, 4);
  EXPECT_EQ(partial.trafficLaneNum, 0);

  // Each document fails in its own way: the lane number element is missing, the root has another
  // name, and the XML breaks off. All three give -1, although their stated lengths are right.
  for (const char* bad : {"<DevTrafficFlow><channelId>c</channelId><direct>N</direct></DevTrafficFlow>",
                          "<Other/>", "<DevTrafficFlow><channelId>"}) {
    CFLDevTrafficFlowRequest m;
    EXPECT_EQ(decodeText(m, flowPdu(bad)), -1) << bad;
  }
}

TEST(TrafficBodies, OptionCommandsWriteTheirParametersInNameOrder) {
  CFLTrafficConfigRequest empty;
  // With no command set there is no document to print, and the request still encodes, with a
  // length of 0.
  ASSERT_EQ(empty.encode(), 0);
  EXPECT_EQ(empty.ContentLength, 0);

  CFLTrafficConfigRequest config;
  config.command.setCommand("SetLane");
  // b is set before a, and the document lists a first. The output depends on the names alone, so
  // callers that set the same parameters in another order send the same bytes. Markup characters
  // in a value are escaped.
  config.command.setParam("b", "2");
  config.command.setParam("a", "x<y & z");
  ASSERT_EQ(config.encode(), 0);
  EXPECT_EQ(bodyOf(config), "<?xml version=\"1.0\"?>\n<SetLane>\n\t<a>x&lt;y &amp; z</a>\n\t<b>2</b>\n</SetLane>\n");
  EXPECT_EQ(config.contentTypeCode, HTTP_CONTENT_TEXT_XML);

  CFLCarWifiStateResponse back;
  // Reading adds to the parameters already held and replaces only those the document names. An
  // object that is reused therefore still carries kept, which this document does not contain.
  back.command.setParam("kept", "1");
  const std::string wire = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bodyOf(config).size()) +
                           "\r\nCFL_Asynch:operation=CarWIFIState&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" +
                           bodyOf(config);
  ASSERT_GT(decodeText(back, wire), 0);
  EXPECT_EQ(back.command.getCommand(), "SetLane");
  EXPECT_STREQ(back.command.getParam("a"), "x<y & z");
  EXPECT_STREQ(back.command.getParam("kept"), "1");

  // A document the body cannot hold whole is refused, not cut.
  CFLCarWifiStateRequest big;
  big.command.setCommand("Big");
  // 9,000 characters cannot fit the 8,192-byte body even before the tags are counted.
  big.command.setParam("v", std::string(9000, 'v').c_str());
  EXPECT_EQ(big.encode(), -1);
}
