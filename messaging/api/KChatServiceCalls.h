#pragma once
// KChatServiceCalls: the facade's calls to the messaging service's HTTP
// interfaces for groups, group membership, the user's blacklist, message
// history and push subscriptions. Each checks its arguments, sends its fields
// through the shared service request and trims the reply to what the caller
// asked for; every completion runs exactly once.
//
// Owned by the facade; any thread may call. Answers arrive on the main run
// loop; argument and sign-in failures on the caller's thread, before the call
// returns. Field values are percent-encoded, so no argument adds a field.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "messaging/api/KChatServiceRequest.h"

namespace messaging::api {

class KChatServiceCalls {
 public:
  using RunningUser = ServiceRequest::RunningUser;
  using ResultCompletion = ServiceRequest::ResultCompletion;
  using BoolCompletion = ServiceRequest::BoolCompletion;
  using TextCompletion = std::function<void(const std::optional<std::string>& text, const Error& error)>;
  using TextsCompletion = std::function<void(const std::optional<std::vector<std::string>>& texts, const Error&)>;

  // Hours of a push quiet window; both of these mean none.
  static constexpr int32_t kNoQuietHour = -1;
  static constexpr int32_t kFirstHour = 0;
  static constexpr int32_t kLastHour = 24;
  // The data kinds a push subscription asks for.
  static constexpr int32_t kPushDataType = 63;

  explicit KChatServiceCalls(RunningUser runningUser) : runningUser_(std::move(runningUser)) {}

  // Groups
  void createGroupWithCompletionHandler(const TextCompletion& completion);
  void groupCreateName(const std::optional<std::string>& name, const std::optional<std::string>& description,
                       int64_t categary, const ResultCompletion& completion);
  void deleteGroup(const std::string& gid, const BoolCompletion& completion);
  void group_addUser(const std::string& gid, const Users& users, const BoolCompletion& completion);
  void group_delUser(const std::string& gid, const Users& users, const BoolCompletion& completion);
  void exitGroup(const std::string& gid, const BoolCompletion& completion);
  void getGroupUsers(const std::string& gid, const TextsCompletion& completion);
  void getUserGroupsWithCompletionHandler(const ResultCompletion& completion);
  void groupGetMember(const std::string& gid, const ResultCompletion& completion);
  void groupDelete(const std::string& gid, const BoolCompletion& completion);
  void groupGetInfo(const std::string& gid, const ResultCompletion& completion);
  void groupUpdate(const std::string& gid, const std::optional<std::string>& name,
                   const std::optional<std::string>& description, int64_t categary,
                   const ResultCompletion& completion);
  void groupApplyJoinin(const std::string& gid, const std::optional<std::string>& extContent,
                        const BoolCompletion& completion);
  // No server offers blocking here: each answers false with an error, once.
  void blockGroup(const std::string& gid, const BoolCompletion& completion);
  void unBlockGroup(const std::string& gid, const BoolCompletion& completion);

  // Blacklist
  void blacklistAddUser(const std::string& uid, const BoolCompletion& completion);
  void blacklistDelUser(const std::string& uid, const BoolCompletion& completion);
  void blacklistWithCompletionHandler(const ResultCompletion& completion);

  // History: the records as a list (null when the reply held none).
  void getHistoryByUser(const std::string& uid, int64_t timestamp, int64_t size, const ResultCompletion& completion);
  void getHistoryByGroup(const std::string& gid, int64_t timestamp, int64_t size,
                         const ResultCompletion& completion);

  // Push subscriptions; a device token of none is sent as "(null)".
  void deviceRegisterPush(const std::optional<std::string>& deviceToken, const BoolCompletion& completion);
  void deviceRegisterPush(const std::optional<std::string>& deviceToken, int32_t pushStartTime, int32_t endTime,
                          const BoolCompletion& completion);
  void deviceInfoWithCompletionHandler(const ResultCompletion& completion);

 private:
  void boolCall(const std::string& method, const std::string& path, const kit::net::Fields& params,
                const BoolCompletion& completion);
  // The reply's "result" when it is an object, else an empty object.
  void objectCall(const std::string& method, const std::string& path, const kit::net::Fields& params,
                  const ResultCompletion& completion);
  void history(kit::net::Fields params, const ResultCompletion& completion);
  std::string userId() const { return ServiceRequest::userOf(runningUser_); }

  RunningUser runningUser_;
};

}  // namespace messaging::api
