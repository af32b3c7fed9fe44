// The error table's codes, keys and texts, and the host's localisation table.
#include <gtest/gtest.h>

#include "messaging/api/KChatErrors.h"

namespace messaging::api {
namespace {

TEST(ErrorsTest, DefaultTextsWithoutAHostTable) {
  struct Case {
    KChatError error;
    int code;
    const char* description;
  };
  // A code does not identify a text: 31 belongs to two entries with different wording. A refused
  // handshake maps 600 to 14 and 601 to 15 and keeps the text it was given, even an empty one.
  const Case cases[] = {
      {KChatErrors::make(KChatErrors::kUsernameOrPasswordNull), 11, "username or password is null"},
      {KChatErrors::make(KChatErrors::kNotRunning), 13, "KChat instance not running"},
      {KChatErrors::make(KChatErrors::kDisconnected), 31, "network disconnected"},
      {KChatErrors::make(KChatErrors::kNetworkIsDisconnect), 31, "Network is disconnect"},
      {KChatErrors::make(KChatErrors::kTimeout), 32, "operation timeout"},
      {KChatErrors::make(KChatErrors::kWriteTimeout), 34, "write timeout"},
      {KChatErrors::make(KChatErrors::kCannotConnect), 35, "Socket can't connect to servers"},
      {KChatErrors::make(KChatErrors::kNegativeNumber), 400, "number can not less then 0"},
      {KChatErrors::handshakeRefused(600, "no"), 14, "no"},
      {KChatErrors::handshakeRefused(601, ""), 15, ""},
      {KChatHelper::sdkServiceRequestError("busy"), 21, "busy"},
      {KChatHelper::sdkHttpRequestError("http down"), 21, "http down"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.domain, "KChatErrorDomain");
    EXPECT_EQ(c.error.code, c.code) << c.description;
    EXPECT_EQ(c.error.description, c.description);
  }
}

TEST(ErrorsTest, TheHostTableReplacesTextsItHasButNeverUnkeyedOnes) {
  // Returning nullopt means the host has no text for the key, and the built-in one stays, as for
  // the write timeout below.
  KChatErrors::setLocalizationTable([](const std::string& key) -> std::optional<std::string> {
    if (key == "KChatTimeoutError") return "操作超时";
    if (key == "ServiceRequestError") return "服务错误";
    return std::nullopt;
  });
  EXPECT_EQ(KChatErrors::make(KChatErrors::kTimeout).description, "操作超时");
  EXPECT_EQ(KChatErrors::make(KChatErrors::kWriteTimeout).description, "write timeout");
  // A host text for the key wins over the text passed in, so "x" is dropped here, while "busy"
  // came through in the test without a table.
  EXPECT_EQ(KChatHelper::sdkServiceRequestError("x").description, "服务错误");
  EXPECT_EQ(KChatErrors::make(KChatErrors::kNegativeNumber).description, "number can not less then 0");
  // The table outlives the test, so it is cleared here; left in place, it would change the texts
  // the other test expects if that one ran later.
  KChatErrors::setLocalizationTable(nullptr);
  EXPECT_EQ(KChatErrors::make(KChatErrors::kTimeout).description, "operation timeout");
}

}  // namespace
}  // namespace messaging::api
