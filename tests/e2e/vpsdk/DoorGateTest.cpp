// Doors, cards, road gates, vehicles and linked resources end to end: the
// PEC facade's operations go through the real entity and central module to
// the central stand-in as the platform's records and queries, field by field
// as the caller gave them; the caller hears the platform's answer, and a
// holder asked for afterwards carries what the platform recorded.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKPec.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "tests/e2e/vpsdk/FacadeAnswers.h"
#include "tests/e2e/vpsdk/PeripheryStage.h"

namespace periphery {
namespace {

using VPSdk::CardHolderRecord;
using VPSdk::DoorSwipeRecord;
using VPSdk::RoadGateRecord;

// What the stand-in holds: card C1001 of 张三, door D1 "东门", gate G1
// "north gate", the fleet car 粤B12345.
constexpr const char* kCard = "C1001";
constexpr const char* kGateDoor = "D1";
constexpr const char* kDoorName = "东门";
constexpr const char* kGate = "G1";
constexpr const char* kGateName = "north gate";
constexpr const char* kCar = "粤B12345";
constexpr int64_t kSwipeTime = 1797206400;
// The platform's refusals as the caller hears them: 400 is 70, 404 is 65.
constexpr int32_t kGateRefused = 70;
constexpr int32_t kUnknownHolder = 65;
constexpr const char* kFirstLinks =
    R"(<LinkedResources><Link id="1" camera="1000001$1$0$1" alarm="1000002$3$0$1"/></LinkedResources>)";

class DoorGate : public Stage {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartCms());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_NO_FATAL_FAILURE(OpenFacade(VPSdk::VPSDK_INTERFACE_PEC, &pec_));
    ASSERT_EQ(0, pec_->SetCallback(&FacadeAnswers::OnCallback, &answers_));
  }
  void TearDown() override {
    if (pec_) pec_->RemoveCallback(&FacadeAnswers::OnCallback, &answers_);
    Stage::TearDown();
  }

  // The holder the platform names for a card or plate: "name|gender|department|mobile|phone|remark|url",
  // or "rc N" for another answer.
  std::string Holder(bool car, const char* id) {
    const int32_t seq = car ? pec_->QueryCarInfo(id) : pec_->QueryCardInfo(id);
    std::optional<FacadeAnswers::Heard> heard = answers_.AnswerOf(seq);
    if (!heard) return "no answer";
    if (heard->result != 0) return "rc " + std::to_string(heard->result);
    auto* body = dynamic_cast<VPSdk::QueryCardInfoMsg*>(heard->body.get());
    if (body == nullptr) return "no body";
    const CardHolderRecord& h = body->m_holder;
    return std::string(h.name) + "|" + std::to_string(h.gender) + "|" + h.department + "|" + h.mobile + "|" +
           h.phone + "|" + h.remark + "|" + h.url;
  }

  // The linked-resource document of an answer, or "rc N".
  std::string Links(int32_t seq) {
    std::optional<FacadeAnswers::Heard> heard = answers_.AnswerOf(seq);
    if (!heard) return "no answer";
    if (heard->result != 0) return "rc " + std::to_string(heard->result);
    if (auto* all = dynamic_cast<VPSdk::GetLinkResourceMsg*>(heard->body.get())) {
      return std::string(all->m_data.c_str(), static_cast<size_t>(all->m_length));
    }
    if (auto* change = dynamic_cast<VPSdk::GetLinkChangeResourceMsg*>(heard->body.get())) {
      return std::string(change->m_data.c_str(), static_cast<size_t>(change->m_length));
    }
    return "no body";
  }

  static DoorSwipeRecord Swipe(const char* doorName, int32_t open) {
    DoorSwipeRecord r;
    VPSdk::BoundedCopy(r.doorID, kGateDoor);
    VPSdk::BoundedCopy(r.doorName, doorName);
    VPSdk::BoundedCopy(r.orgCode, "001");
    VPSdk::BoundedCopy(r.orgName, "HQ");
    VPSdk::BoundedCopy(r.cardID, kCard);
    VPSdk::BoundedCopy(r.swipeName, "张三");
    r.time = kSwipeTime;
    VPSdk::BoundedCopy(r.username, kUser);
    r.open = open;
    r.operation = 4294967301;  // past 32 bits: sent whole
    for (int i = 0; i < DoorSwipeRecord::kTexts; ++i) {
      VPSdk::BoundedCopy(r.texts[i], ("http://127.0.0.1/s/" + std::to_string(i + 1) + ".jpg").c_str());
    }
    return r;
  }

  std::string Got(const char* operation, const char* field) const {
    const std::vector<std::string> lines = cms_->linesOf(operation);
    return lines.empty() ? "" : FormField(lines.back(), field);
  }

  VPSdk::IVPSDKPec* pec_ = nullptr;
  FacadeAnswers answers_;
};

TEST_F(DoorGate, ADoorSwipeReachesThePlatformWholeAndTheCardsHolderThenShowsIt) {
  const std::string before = "张三|1|security|13800000001|0755-1||http://127.0.0.1/p/c1001.jpg";
  EXPECT_EQ(before, Holder(false, kCard));
  EXPECT_EQ(kCard, Got("cuQueryCarInfo", "cameraid"));
  EXPECT_EQ("0", Got("cuQueryCarInfo", "QueryType"));

  const DoorSwipeRecord swipe = Swipe(kDoorName, 1);
  EXPECT_EQ(VPSDK_RET_SUCCESS, answers_.ResultOf(pec_->SaveDoorInfo(&swipe)));
  const std::map<std::string, std::string> sent = {
      {"type", "0"},      {"doorID", kGateDoor},          {"doorName", kDoorName},
      {"orgCode", "001"}, {"orgName", "HQ"},          {"cardID", kCard},
      {"swipeName", "张三"}, {"time", std::to_string(kSwipeTime)}, {"username", kUser},
      {"open", "1"},      {"operation", "4294967301"}, {"url", "http://127.0.0.1/s/1.jpg"},
      {"url2", "http://127.0.0.1/s/2.jpg"}, {"url3", "http://127.0.0.1/s/3.jpg"},
      {"url4", "http://127.0.0.1/s/4.jpg"}, {"remark", "http://127.0.0.1/s/5.jpg"}};
  for (const auto& [key, value] : sent) EXPECT_EQ(value, Got("cuSaveCarInfo", key.c_str())) << key;
  EXPECT_EQ("张三|1|security|13800000001|0755-1|东门 opened|http://127.0.0.1/p/c1001.jpg", Holder(false, kCard));

  const size_t records = cms_->linesOf("cuSaveCarInfo").size();
  const DoorSwipeRecord forged = Swipe("东门&open=1", 0);
  EXPECT_EQ(VPSdk::VPSDK_RET_ENCODE_FAILED, answers_.ResultOf(pec_->SaveDoorInfo(&forged)))
      << "a name that would start a new pair is refused before the wire";
  EXPECT_EQ(records, cms_->linesOf("cuSaveCarInfo").size());
  const DoorSwipeRecord wrongDoor = Swipe("west door", 0);
  EXPECT_EQ(kGateRefused, answers_.ResultOf(pec_->SaveDoorInfo(&wrongDoor))) << "a door named otherwise is refused";
  EXPECT_EQ(kUnknownHolder, answers_.ResultOf(pec_->QueryCardInfo("C9999")));
  EXPECT_EQ(-1, pec_->SaveDoorInfo(nullptr));
}

TEST_F(DoorGate, AVehicleAtARoadGateIsRecordedAndItsHolderCarriesThePass) {
  EXPECT_EQ("fleet car|0|transport|13800000002|||http://127.0.0.1/p/b12345.jpg", Holder(true, kCar));
  RoadGateRecord pass;
  VPSdk::BoundedCopy(pass.doorID, kGate);
  VPSdk::BoundedCopy(pass.doorName, kGateName);
  pass.time = kSwipeTime;
  VPSdk::BoundedCopy(pass.username, kUser);
  pass.open = 1;
  pass.operation = 2;
  VPSdk::BoundedCopy(pass.itcId, "ITC-3");
  VPSdk::BoundedCopy(pass.carNum, kCar);
  VPSdk::BoundedCopy(pass.carColor, "blue");
  VPSdk::BoundedCopy(pass.state, "in");
  VPSdk::BoundedCopy(pass.remark, "night shift");
  EXPECT_EQ(VPSDK_RET_SUCCESS, answers_.ResultOf(pec_->SaveRoadGateInfo(&pass)));
  const std::map<std::string, std::string> sent = {
      {"type", "1"},     {"doorID", kGate},   {"doorName", kGateName}, {"time", std::to_string(kSwipeTime)},
      {"username", kUser}, {"open", "1"},     {"operation", "2"},      {"itcId", "ITC-3"},
      {"carNum", kCar},  {"carColor", "blue"}, {"state", "in"},         {"remark", "night shift"},
      {"cardID", ""}};
  for (const auto& [key, value] : sent) EXPECT_EQ(value, Got("cuSaveCarInfo", key.c_str())) << key;
  EXPECT_EQ("fleet car|0|transport|13800000002||north gate in|http://127.0.0.1/p/b12345.jpg", Holder(true, kCar));

  VPSdk::BoundedCopy(pass.state, "");
  EXPECT_EQ(kGateRefused, answers_.ResultOf(pec_->SaveRoadGateInfo(&pass))) << "a pass without its state is refused";
}

TEST_F(DoorGate, LinkedResourcesAreAnsweredAndChangedByTheCallersDocument) {
  EXPECT_EQ(kFirstLinks, Links(pec_->GetLinkResource()));

  const std::string changed = R"(<LinkedResources><Link id="2" camera="1000002$1$0$1" alarm="A&amp;B"/></LinkedResources>)";
  EXPECT_EQ(changed, Links(pec_->GetLinkChangeResource(changed.data(), static_cast<int32_t>(changed.size()))));
  EXPECT_EQ(changed, Links(pec_->GetLinkResource())) << "the platform keeps the change";

  const std::string broken = "<Links>";
  EXPECT_EQ("rc " + std::to_string(kGateRefused),
            Links(pec_->GetLinkChangeResource(broken.data(), static_cast<int32_t>(broken.size()))));
  EXPECT_EQ(changed, Links(pec_->GetLinkResource()));
  EXPECT_EQ(-1, pec_->GetLinkChangeResource(nullptr, 3));
}

}  // namespace
}  // namespace periphery
