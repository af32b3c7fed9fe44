#pragma once
// The stage of the field-bounds tables: the module of one session kind
// (central, device management, alarm or power environment) against its
// stand-in, and the roads a row posts its one number through. Each table
// row names a field of a request road; ExpectFieldBounds tries it at its
// bounds and judges what the stand-in's journal shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/client/ads/ADSClientMdl.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/dms/DMSClientMdl.h"
#include "platform/client/dms/PESClientMdl.h"
#include "platform/client/dms/tests/ServerModuleFixture.h"

namespace VPSdk::server_test {

inline constexpr const char* kFieldBoundsPassword = "s3cret-pw";

class FieldBoundsTest : public ServerModuleTest {
 protected:
  static void SetUpTestSuite() {
    RegisterADSClientModule();
    RegisterDMSClientModule();
    RegisterPESClientModule();
  }

  // A road of the module: a request of the type whose body fill prepares;
  // each field row then sets its one number.
  template <class Body>
  std::function<std::optional<int32_t>(int64_t)> Road(int32_t type, std::function<void(Body&)> fill,
                                                      std::function<void(Body&, int64_t)> set) {
    return [=, this](int64_t value) -> std::optional<int32_t> {
      const VPSDKMessagePtr answer = AskModule(module_, type, [&](VPSDKCBMessage& raw) {
        auto& b = static_cast<Body&>(raw);
        fill(b);
        set(b, value);
      });
      if (!answer) return std::nullopt;
      return answer->GetInnerMsg()->m_retVal;
    };
  }

  // A road the module takes as a notice (a stop the media session hands
  // on): posted without a sender, so no answer comes back to wait for.
  template <class Body>
  std::function<std::optional<int32_t>(int64_t)> NoticeRoad(int32_t type, std::function<void(Body&, int64_t)> set) {
    return [=, this](int64_t value) -> std::optional<int32_t> {
      VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(type));
      auto* b = msg->Body<Body>();
      EXPECT_NE(nullptr, b);
      if (b == nullptr) return std::nullopt;
      b->m_cmd = type;
      b->m_sequence = static_cast<int32_t>(entity_->NextSequence());
      set(*b, value);
      EXPECT_EQ(0, msg->Post(module_, nullptr, 0));
      return std::nullopt;
    };
  }

  // A row: the field key of operation that the road's number goes out in.
  static FieldBound Bound(const std::string& what, std::function<std::optional<int32_t>(int64_t)> send,
                          const std::string& operation, const std::string& key, Wire wire, Caller caller,
                          Rule rule = Rule::kFits) {
    return FieldBound{operation + " " + what, std::move(send), operation, key, wire, caller, rule};
  }

  // A field of a device-management road: every body names the server and
  // a channel of the tree; more sets what the road needs besides.
  template <class Body>
  FieldBound DeviceField(const std::string& what, int32_t type, const std::string& operation, const std::string& key,
                         Wire wire, Caller caller, Rule rule, std::function<void(Body&, int64_t)> set,
                         std::function<void(Body&)> more = [](Body&) {}) {
    const auto on = [more](Body& b) {
      BoundedCopy(b.m_serverId, "srv1");
      if constexpr (requires { b.m_channelId; }) BoundedCopy(b.m_channelId, "dev1$1$0$2");
      if constexpr (requires { b.m_cameraId; }) BoundedCopy(b.m_cameraId, "dev1$1$0$2");
      more(b);
    };
    return FieldBound{operation + " " + what, Road<Body>(type, on, set), operation, key, wire, caller, rule};
  }

  VPSDKModule* module_ = nullptr;
  // A second stand-in of the stage (a device server the central one lists).
  std::unique_ptr<::cms_test::CmsStandIn> other_;
};

// Stores a test value in a caller's field of any integer type (the road's
// rows only try values of the caller's type).
template <class T>
void Put(T& field, int64_t value) {
  field = static_cast<T>(value);
}

}  // namespace VPSdk::server_test
