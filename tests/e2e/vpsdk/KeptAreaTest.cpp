// An added area, end to end: the request goes through the real entity and
// central module to the central stand-in, whose answer (the new area's id)
// comes back through the handle's translation, which keeps it before the
// waiting caller wakes. The kept id is the one the platform then lists for
// the area, and a second add replaces it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/client/cms/CMSText.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "tests/e2e/vpsdk/CentralPosting.h"
#include "tests/e2e/vpsdk/PeripheryStage.h"

namespace periphery {
namespace {

using namespace VPSdk;

class KeptArea : public Stage {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartCms());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    client_ = LookupHandle(handle_);
    ASSERT_TRUE(client_);
    poster_ = std::make_unique<CentralPoster>(client_->Entity());
  }

  // Posts a request of the type, filled by fill, as a facade does, and waits
  // for the answer the handle's event queue gives its caller; the body as
  // answered through out.
  template <class Body>
  int32_t Ask(int32_t type, const std::function<void(Body&)>& fill) {
    VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(type));
    auto* body = msg->Body<Body>();
    if (body == nullptr) return -1;
    fill(*body);
    const int32_t seq = poster_->Post(msg.get());
    return seq < 0 ? -1 : client_->Queue()->WaitForReply(kTimeoutMs, seq);
  }

  int32_t AddArea(const char* name) {
    return Ask<AddAreaMsg>(VPSDK_CMD_ADD_AREA, [name](AddAreaMsg& b) {
      b.m_areaType = 3;
      BoundedCopy(b.m_areaName, name);
      b.m_points.Assign("5,5;6,6", 7);
    });
  }

  // The id under which the platform's area list names the area, "" when none.
  std::string ListedId(const std::string& name) {
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_ASK_FOR_AREA_INFO);
    const int32_t seq = poster_->Post(msg.get());
    EXPECT_EQ(VPSDK_RET_SUCCESS, client_->Queue()->WaitForReply(kTimeoutMs, seq));
    const char* text = msg->Body<AskForAreaInfoMsg>()->m_reply.block.c_str();
    const std::string list = text ? text : "";
    const size_t at = list.find("name=\"" + name + "\"");
    const size_t open = at == std::string::npos ? at : list.rfind("<Area id=\"", at);
    if (open == std::string::npos) return "";
    const size_t begin = open + std::strlen("<Area id=\"");
    return list.substr(begin, list.find('"', begin) - begin);
  }

  std::unique_ptr<CentralPoster> poster_;
};

TEST_F(KeptArea, TheNewAreasIdAsThePlatformAnsweredIsKept) {
  EXPECT_EQ("", client_->Queue()->Kept().AreaInfo());
  ASSERT_EQ(VPSDK_RET_SUCCESS, AddArea("gate lane"));
  const std::string first = client_->Queue()->Kept().AreaInfo();
  EXPECT_FALSE(first.empty()) << "the platform's answer is kept";
  EXPECT_EQ(ListedId("gate lane"), first) << "the id the platform lists the area under";
  EXPECT_EQ(1u, cms_->linesOf("cuSaveAreaInfo").size());

  ASSERT_EQ(VPSDK_RET_SUCCESS, AddArea("yard east"));
  const std::string second = client_->Queue()->Kept().AreaInfo();
  EXPECT_EQ(ListedId("yard east"), second);
  EXPECT_NE(first, second) << "the second add's answer replaces the first";
}

}  // namespace
}  // namespace periphery
