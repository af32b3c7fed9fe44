#pragma once
// A translation sink for tests: records what the translation posted and kept,
// in order, and a maker of bodies with their header fields set.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/client/core/VPSDKMessage.h"
#include "platform/client/vpsdk/PDLLKept.h"
#include "platform/client/vpsdk/PDLLTranslate.h"
#include "platform/client/vpsdk/PDLLTvWallTask.h"

namespace VPSdk::pdll {

// Records what the translation did, in order.
class Sink final : public IPDLLEventSink {
 public:
  void Post(dsl::DMessage* event) override {
    if (atPost) atPost();
    events.emplace_back(event);
    log.push_back("post " + std::to_string(event->GetId()));
  }
  void SetLoginUserId(int32_t userId) override { log.push_back("user " + std::to_string(userId)); }
  void SetLoginValue(int32_t level) override { log.push_back("level " + std::to_string(level)); }
  void SetLoginInfo(const PDLLLoginInfo& info) override { log.push_back(std::string("info ") + info.orgName); }
  PDLLKeptResults& Kept() override {
    log.push_back("kept");
    return kept;
  }
  CPDLLTvWallTask* TvWallTask() override { return tvWall.get(); }
  PDLLKeptResults kept;
  dsl::DRef<CPDLLTvWallTask> tvWall = dsl::MakeRef<CPDLLTvWallTask>(1);

  template <class E>
  E* At(size_t i) {
    return i < events.size() ? dynamic_cast<E*>(events[i].get()) : nullptr;
  }

  std::vector<dsl::DRef<dsl::DMessage>> events;
  std::vector<std::string> log;
  // Run as each event is posted (what the woken caller would find).
  std::function<void()> atPost;
};

// A body of the type's class with header fields set.
template <class Body>
dsl::DRef<Body> Make(int32_t cmd, int32_t kind, int32_t seq, int32_t ret) {
  VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(cmd));
  dsl::DRef<Body> body(msg->Body<Body>());
  EXPECT_TRUE(body) << cmd;
  if (body) {
    body->m_cmd = cmd;
    body->m_msgKind = kind;
    body->m_sequence = seq;
    body->m_retVal = ret;
  }
  return body;
}

}  // namespace VPSdk::pdll
