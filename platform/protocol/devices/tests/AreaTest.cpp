// Areas and area membership: the forms, the placeholder body, the area and
// relation payloads (by length), the size-and-XML replies taken whole, the
// replies' required elements, and the sweep through the registry.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "platform/protocol/devices/DevicesMessages.h"
#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/WireText.h"

using namespace cfl;

namespace {

using cfl::testing::bodyOf;
using cfl::testing::xmlReply;
using cfl::testing::decodeText;

// Copies by the stated length, so a NUL inside a payload would not shorten the text compared.
std::string built(const CFLAttachedDataRequest& m) {
  return std::string(m.getBody(), static_cast<size_t>(m.getBodyLength()));
}

class Areas : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the sweep finds the operations already
  // registered.
  static void SetUpTestSuite() { ASSERT_GT(registerDevicesOperations(), 0); }
};

}  // namespace

TEST_F(Areas, EveryDefaultObjectRoundTrips) { CFL_AREA_OPERATIONS(CFL_SWEEP_ROW) }

TEST_F(Areas, RequestBodies) {
  CFLCUGetAreaInfoRequest list;
  ASSERT_EQ(list.encode(), 0);
  EXPECT_EQ(bodyOf(list), "AreaReqType=0&type=0");

  // The "$" of an area id goes out as it is, without escaping.
  CFLCUDeleteAreaInfoRequest del;
  std::strcpy(del.id, "12$");
  ASSERT_EQ(del.encode(), 0);
  EXPECT_EQ(bodyOf(del), "id=12$");

  CFLCUGetDeviceAreaRequest relation;
  ASSERT_EQ(relation.encode(), 0);
  EXPECT_EQ(bodyOf(relation), "useless=");
}

TEST_F(Areas, SavedAreasCarryTheirPayloadLast) {
  // "%f" would follow the locale; the body must not.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because the next setlocale call may overwrite the text that old points to.
  std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

  CFLCUSaveAreaInfoRequest save;
  save.type = 2;
  std::strcpy(save.attribute, "A");
  std::strcpy(save.name, "N");
  save.speed = 60;
  save.carLimit = 5;
  save.setData("xyz", 3);
  ASSERT_EQ(save.buildBody(), 0);
  // count is the 3 given to setData and stands mid-body, while the data itself ends it. Unset
  // texts keep their keys with nothing after "=".
  EXPECT_EQ(built(save),
            "type=2&id=&attribute=A&name=N&speed=60&carLimit=5&count=3&Radius=0.000000&startTime=&endtime=&"
            "OverSpeedTime=0&AreaAttr=0&data=xyz");
  // A locale with a decimal comma would give "12,500000" here.
  save.Radius = 12.5;
  ASSERT_EQ(save.buildBody(), 0);
  EXPECT_NE(built(save).find("&Radius=12.500000&"), std::string::npos);
  // The locale belongs to the whole process, so later tests would inherit the German one.
  std::setlocale(LC_NUMERIC, saved.c_str());

  CFLCUModifyDevAreaRelationRequest modify;
  ASSERT_EQ(modify.buildBody(), 0);
  // Without setData the body still carries both keys, with a zero count.
  EXPECT_EQ(built(modify), "count=0&data=");
  // A payload of 10000 bytes must arrive uncut, with its length as the count.
  std::string big(10000, 'r');
  modify.setData(big.data(), static_cast<int32_t>(big.size()));
  ASSERT_EQ(modify.buildBody(), 0);
  EXPECT_EQ(built(modify), "count=10000&data=" + big);
}

TEST_F(Areas, SizeXmlRepliesAndRequiredElements) {
  CFLCUGetAreaPointsResponse points;
  // The stated size, 2, differs from the 20 characters of XML: getDataLength gives the stated
  // number, while getData gives the full text.
  const std::string body = "size=2&xml=<a b=\"1\">x&amp;y</a>";
  ASSERT_EQ(points.parseBody(body.data(), static_cast<int32_t>(body.size())), 0);
  EXPECT_EQ(points.getDataLength(), 2u);
  EXPECT_STREQ(points.getData(), "<a b=\"1\">x&amp;y</a>");  // whole, "&" included

  // areaType is left out between the two elements. Decoding stops there with -1, but devid, read
  // before it, keeps its value.
  CFLGetDeviceAreaInfosResponse infos;
  EXPECT_EQ(decodeText(infos, xmlReply("funGetDeviceAreaInfos", "<devid>d</devid><areaVersion>v</areaVersion>")),
            -1);
  EXPECT_STREQ(infos.devid, "d");
  EXPECT_STREQ(infos.areaVersion, "");  // after the missing areaType: not read

  // The same empty reply is judged by each class's required elements: the delete reply needs none
  // and decode returns the bytes it used, here all of them, while the save and notify replies give
  // -1.
  CFLCUDeleteAreaInfoResponse deleted;
  std::string bytes = xmlReply("cuDeleteAreaInfo", "");
  EXPECT_EQ(decodeText(deleted, bytes), static_cast<int32_t>(bytes.size()));
  CFLCUSaveAreaInfoResponse savedReply;
  EXPECT_EQ(decodeText(savedReply, xmlReply("cuSaveAreaInfo", "")), -1);
  CFLNotifyAreasReponse notify;
  EXPECT_EQ(decodeText(notify, xmlReply("funAreasNotify", "")), -1);
}
