// KWSessionManager: groups, conference commands and events, notices and
// service packets.
#include <map>

#include "kit/foundation/RunLoop.h"
#include "messaging/api/KChatErrors.h"
#include "messaging/session/KWConferenceEvents.h"
#include "messaging/session/KWSessionManager.h"
#include "messaging/session/KWSessionTags.h"
#include "messaging/transport/FolderIds.h"
#include "messaging/transport/KWHttpConnection.h"
#include "messaging/transport/Timeouts.h"

namespace messaging::session {

using transport::KChatError;
namespace Errors = api::KChatErrors;

namespace {
// Conference and notice packets carry no tag: their answers are what reports them.
constexpr double kUntaggedRequestTimeoutSeconds = 20;
// Write number for packets with no entry in the tag tables. A write confirmation carrying it is
// looked up as "0" and reports nothing as long as no request is filed under that key.
constexpr int64_t kUntaggedWrite = 0;
constexpr const char* kNoticeCallback = "21";
constexpr const char* kUnreadNoticeCallback = "25";
// Shared by the room, invite, fetch, kick, mute and unmute commands, so the id does not tell which
// command was sent.
constexpr const char* kConferenceCallback = "26";

// Sorts of the service packets.
constexpr int64_t kSortWeibo = 257;
constexpr int64_t kSortContactAddress = 321;
constexpr int64_t kSortInstallNotice = 353;
}  // namespace

// ---- Groups

void KWSessionManager::sendGroupRequest(KWGroupRequest kind, const std::string& group, int64_t tag,
                                        double givenTimeout,
                                        const std::function<std::string(const std::string& index)>& make) {
  const double timeout = transport::timeoutOr(givenTimeout, kDefaultRequestTimeoutSeconds);
  onQueueCounted([this, kind, group, tag, timeout, make] {
    // One number ties the request together: as text it keys both tables and is offered to the
    // packet builder, as an integer it names the timer and the write.
    const uint64_t number = uuid();
    const std::string index = std::to_string(number);
    // Filed for the write confirmation and the reply's tag.
    mutableTagDict_[index] = std::to_string(tag);
    groupRequests_[index] = {kind, group};
    // Keyed by the request's own number, not the caller's tag, so two group requests sharing a tag
    // keep separate timers. Tables and timer are set before the send, so an answer finds them in
    // place.
    groupTimers_->setupCallerTimer(timeout, static_cast<int64_t>(number));
    send(make(index), timeout, static_cast<int64_t>(number));
  });
}

// The group has no id yet, so the filed name is empty. userId_ is read inside the builder, which
// runs on the queue.
void KWSessionManager::createGroup(const api::Users& members, int64_t tag, double timeout) {
  sendGroupRequest(KWGroupRequest::Create, "", tag, timeout, [this, members](const std::string& index) {
    return wire::KWGroupMessage::initWithCreater(userId_, members, index).messageData();
  });
}

void KWSessionManager::manageGroup(const std::string& group, const api::Users& members, uint8_t type, int64_t tag,
                                   double timeout) {
  sendGroupRequest(KWGroupRequest::Manage, group, tag, timeout, [group, members, type](const std::string& index) {
    return wire::KWGroupMessage::initWithGroup(group, members, type, index).messageData();
  });
}

// The index is left out of this packet, so its answer cannot name the request. endMemberRequests
// matches by group name instead, which is why the group is filed.
void KWSessionManager::getGroupMembers(const std::string& group, int64_t tag, double timeout) {
  sendGroupRequest(KWGroupRequest::Members, group, tag, timeout, [this, group](const std::string&) {
    const std::string key = syncFlow_.keyOrUnread(group + std::string(transport::FolderIds::kMemberListFragment));
    return wire::KWGroupMessage::initWithGroupSync(group, key).messageData();
  });
}

// Drops as many characters as the prefix has and looks up the rest, without comparing the prefix
// itself. A three-character prefix on a five-character id leaves the last two as the index. An
// unknown index gives 0.
int64_t KWSessionManager::getTagWithGroupPrefix(std::string_view prefix, const std::string& callbackId) const {
  const std::string index = callbackId.substr(std::min(prefix.size(), callbackId.size()));
  auto it = mutableTagDict_.find(index);
  return it == mutableTagDict_.end() ? 0 : tag32(it->second);
}

// Removes a request and says how it stood: NotFiled if it was not in the table, Waiting if its
// timer was still running, Told if no timer was left because the time-out had been reported.
// Callers must read the tag first, since it is erased here.
KWSessionManager::KWGroupEnd KWSessionManager::endGroupRequest(const std::string& index) {
  if (groupRequests_.erase(index) == 0) return KWGroupEnd::NotFiled;
  mutableTagDict_.erase(index);
  const auto number = tagOf(index);
  return number && groupTimers_->releaseTimer(*number) ? KWGroupEnd::Waiting : KWGroupEnd::Told;
}

void KWSessionManager::failGroupRequest(const std::string& index, const api::Error& error) {
  auto it = groupRequests_.find(index);
  if (it == groupRequests_.end()) return;
  // A copy, because endGroupRequest erases the map entry behind the iterator.
  const PendingGroupRequest request = it->second;
  const int64_t tag = getTagWithGroupPrefix("", index);
  if (endGroupRequest(index) != KWGroupEnd::Waiting) return;  // its time-out was its answer
  // The lambda refers to locals, so it has to run before report returns.
  report([&](Delegate& d, api::KChatSDK* sdk) {
    switch (request.kind) {
      case KWGroupRequest::Create:
        if (d.onCreateGroup) d.onCreateGroup(sdk, std::nullopt, tag, error);
        break;
      case KWGroupRequest::Manage:
        if (d.onManageGroup) d.onManageGroup(sdk, std::nullopt, tag, error);
        break;
      // This callback carries no tag, so the app has just the group name to match the failure to
      // its request.
      case KWGroupRequest::Members:
        // The group named as the member list's replies name it, no member.
        if (d.onGetGroupMembers) d.onGetGroupMembers(sdk, request.group, "", error);
        break;
    }
  });
}

// Reports the time-out but leaves the request and its tag filed. A late reply then finds the entry
// without a timer, ends as Told and is dropped, so the caller hears one answer.
void KWSessionManager::expireGroupRequest(int64_t number) {
  const std::string index = std::to_string(number);
  auto tagText = mutableTagDict_.find(index);
  if (!groupRequests_.count(index) || tagText == mutableTagDict_.end()) return;  // ended meanwhile
  const int64_t tag = tagOf(tagText->second).value_or(0);
  const KChatError error = Errors::make(Errors::kTimeout);
  report([&](Delegate& d, api::KChatSDK* sdk) {
    if (d.onTimeout) d.onTimeout(sdk, tag, error);
  });
}

void KWSessionManager::endMemberRequests(const std::string& memberFolder) {
  // The member list's own records are the answer; the requests end quietly.
  std::vector<std::string> answered;
  for (const auto& [index, request] : groupRequests_)
    if (request.kind == KWGroupRequest::Members &&
        request.group + std::string(transport::FolderIds::kMemberListFragment) == memberFolder)
      answered.push_back(index);
  // Ended in a second pass, since endGroupRequest erases from the map that the first loop walks.
  // One member list can end several requests for the same group.
  for (const auto& index : answered) endGroupRequest(index);
}

void KWSessionManager::doCreateGroup(std::string_view content, const std::string& callbackId) {
  const std::string_view prefix = wire::KWCallbackId::GroupCreatePrefix;
  const int64_t tag = getTagWithGroupPrefix(prefix, callbackId);
  // A reply is dropped here if its time-out was already reported. One with no filed request is
  // still passed on, with tag 0 if no tag is found.
  if (endGroupRequest(callbackId.substr(std::min(prefix.size(), callbackId.size()))) == KWGroupEnd::Told) return;
  std::optional<std::string> groupId;  // nothing unless the reply names a group folder
  api::Error error;
  // An empty body is not treated as a failure: the callback then gets neither a group id nor an
  // error.
  if (!content.empty()) {
    if (auto r = wire::parse<wire::FolderCreateResp>(content); r.ok())
      groupId = transport::FolderIds::getGroupId(r.message->folderid());
    else
      error = Errors::make(Errors::kReplyUnreadable);
  }
  report([&](Delegate& d, api::KChatSDK* sdk) {
    if (d.onCreateGroup) d.onCreateGroup(sdk, groupId, tag, error);
  });
}

void KWSessionManager::doManageGroup(std::string_view content, const std::string& callbackId) {
  const std::string_view prefix = wire::KWCallbackId::GroupManagePrefix;
  const std::string index = callbackId.substr(std::min(prefix.size(), callbackId.size()));
  const int64_t tag = getTagWithGroupPrefix(prefix, callbackId);
  std::optional<wire::MetaSet> set;
  if (!content.empty())
    if (auto r = wire::parse<wire::MetaSet>(content); r.ok()) set = std::move(r.message);
  // Each record is told with the tag filed under its index, read before the
  // request (and any other request a record names) leaves the tables.
  std::vector<std::pair<const wire::Meta*, int64_t>> records;
  // The pointers collected here refer into set, so set must stay unchanged until the last report.
  if (set)
    for (const auto& meta : set->meta()) {
      auto it = mutableTagDict_.find(meta.index());
      records.emplace_back(&meta, it == mutableTagDict_.end() ? 0 : tag32(it->second));
    }
  // The result for each index is kept, because ending the same request twice would give NotFiled
  // the second time and hide a Told. If the reply's own index is 7 and its records name 7, 7 and
  // 9, then 7 is ended once and 9 once.
  std::map<std::string, KWGroupEnd> ended{{index, endGroupRequest(index)}};
  for (const auto& [meta, recordTag] : records)
    if (!ended.count(meta->index())) ended[meta->index()] = endGroupRequest(meta->index());
  if (ended[index] == KWGroupEnd::Told) return;  // its time-out was its answer
  if (!set || set->meta_size() == 0) {
    // Nothing applied (no records), or a reply that cannot be decoded.
    const api::Error error = content.empty() ? api::Error{} : Errors::make(Errors::kReplyUnreadable);
    return report([&](Delegate& d, api::KChatSDK* sdk) {
      if (d.onManageGroup) d.onManageGroup(sdk, std::nullopt, tag, error);
    });
  }
  for (const auto& [meta, recordTag] : records) {
    // A record whose own request had timed out is skipped, while the others in the reply are still
    // reported.
    if (ended[meta->index()] == KWGroupEnd::Told) continue;
    report([&, meta = meta, recordTag = recordTag](Delegate& d, api::KChatSDK* sdk) {
      if (d.onManageGroup) d.onManageGroup(sdk, meta->content(), recordTag, std::nullopt);
    });
  }
}

// ---- Conference

void KWSessionManager::conferenceRequestRoomWithGroupID(const std::string& groupId) {
  // Built on the queue because the command includes userId_. sendUntagged then queues again from
  // there, so onQueue must accept calls made on the queue itself.
  onQueue([this, groupId] {
    sendUntagged(wire::KWConferenceMessage(KWConferenceEvents::requestRoom(userId_, groupId), kConferenceCallback)
                     .messageData(),
                 kUntaggedRequestTimeoutSeconds);
  });
}

// Needs nothing from the session's state, so the packet is built on the calling thread and
// sendUntagged makes the hop to the queue.
void KWSessionManager::conferenceInviteUsers(const api::Users& users, const std::string& groupId,
                                             const std::string& roomId, const std::string& key) {
  sendUntagged(wire::KWConferenceMessage(KWConferenceEvents::inviteUsers(users, groupId, roomId, key),
                                         kConferenceCallback)
                   .messageData(),
               kUntaggedRequestTimeoutSeconds);
}

void KWSessionManager::conferenceFetchUsersinRoom(const std::string& roomId, const std::string& groupId) {
  onQueue([this, roomId, groupId] {
    sendUntagged(wire::KWConferenceMessage(KWConferenceEvents::fetchUsers(roomId, groupId, userId_),
                                           kConferenceCallback)
                     .messageData(),
                 kUntaggedRequestTimeoutSeconds);
  });
}

// Kick, mute and unmute share one command builder and differ in the command constant passed to it.
void KWSessionManager::conferenceKickUsers(const api::Users& users, const std::string& roomId) {
  sendUntagged(wire::KWConferenceMessage(
                   KWConferenceEvents::roomUsersCommand(KWConferenceEvents::kKick, users, roomId), kConferenceCallback)
                   .messageData(),
               kUntaggedRequestTimeoutSeconds);
}

void KWSessionManager::conferenceMuteUsers(const api::Users& users, const std::string& roomId) {
  sendUntagged(wire::KWConferenceMessage(
                   KWConferenceEvents::roomUsersCommand(KWConferenceEvents::kMute, users, roomId), kConferenceCallback)
                   .messageData(),
               kUntaggedRequestTimeoutSeconds);
}

void KWSessionManager::conferenceUnmuteUsers(const api::Users& users, const std::string& roomId) {
  sendUntagged(wire::KWConferenceMessage(KWConferenceEvents::roomUsersCommand(KWConferenceEvents::kUnmute, users,
                                                                              roomId),
                                         kConferenceCallback)
                   .messageData(),
               kUntaggedRequestTimeoutSeconds);
}

void KWSessionManager::onReceiveConfeneceCallback(std::string_view content) {
  const std::string text(content);
  report([&](Delegate& d, api::KChatSDK* sdk) {
    // Calls given to the poster run later on the main run loop, possibly after this method has
    // returned, so they must not refer to the local text.
    KWConferenceEvents::deliver(text, userId_, d, sdk,
                                [](std::function<void()> call) { kit::RunLoop::main().post(std::move(call)); });
  });
}

void KWSessionManager::conferenceExpiredRoomID(const std::string& roomId, const std::string& key) {
  report([&](Delegate& d, api::KChatSDK*) {
    if (d.conferenceExpiredWithRoomID) d.conferenceExpiredWithRoomID(roomId, key);
  });
}

// ---- Notices

void KWSessionManager::sendUntagged(std::string frame, double timeout) {
  // Nothing is filed and no reply timer is started; the time-out goes with the write alone.
  onQueue([this, frame = std::move(frame), timeout] { send(frame, timeout, kUntaggedWrite); });
}

void KWSessionManager::sendNoticeMessage(const std::string& text) {
  sendUntagged(wire::KWNoticeMessage(text, kNoticeCallback).messageData(), kUntaggedRequestTimeoutSeconds);
}

void KWSessionManager::sendUnreadNoticeMessage(const std::string& text) {
  sendUntagged(wire::KWNoticeMessage(text, kUnreadNoticeCallback).messageData(), kUntaggedRequestTimeoutSeconds);
}

void KWSessionManager::onReceiveNotice(std::string_view content) {
  const auto notice = KWConferenceEvents::readNotice(content);
  report([&](Delegate& d, api::KChatSDK* sdk) {
    // A missing sender or content reaches the app as an empty string, so it cannot tell absent
    // from empty.
    if (d.onRecvNoticeMessage)
      d.onRecvNoticeMessage(sdk, notice.from.value_or(""), notice.type, notice.content.value_or(""));
  });
}

void KWSessionManager::onUnreadNoticeCallback(std::string_view content) {
  // The tag is read from the callback's own content, since sending the notice filed none.
  const int64_t tag = KWConferenceEvents::readUnreadNoticeTag(content);
  report([&](Delegate& d, api::KChatSDK* sdk) {
    if (d.onUnreadNoticeCallback) d.onUnreadNoticeCallback(sdk, tag);
  });
}

// ---- Service packets

void KWSessionManager::sendService(int64_t sort, const std::string& content, std::optional<std::string> attach,
                                   int64_t tag, double givenTimeout) {
  const double timeout = transport::timeoutOr(givenTimeout, kDefaultRequestTimeoutSeconds);
  onQueueCounted([=, this] {
    const uint64_t number = uuid();
    const std::string id = std::to_string(number);
    // Kept apart from the message tags: onReceiveSocketWriteTag does not search this table, so
    // this entry does not lead to an onSendPreBack.
    appTagDict_[id] = std::to_string(tag);
    // The view points into the lambda's own copy of attach, which outlives the packet. An absent
    // attachment stays distinct from an empty one.
    const wire::KWAppServiceMessage packet(sort, content, attach ? std::optional<std::string_view>(*attach)
                                                                 : std::nullopt,
                                           id);
    // This timer is keyed by the caller's tag, while the packet id and the write use the fresh
    // number.
    timers_->setupCallerTimer(timeout, tag);
    send(packet.messageData(), timeout, static_cast<int64_t>(number));
  });
}

void KWSessionManager::sendWeiboStatus(const std::string& text, int64_t tag, double timeout) {
  sendService(kSortWeibo, text, std::nullopt, tag, timeout);
}
void KWSessionManager::sendWeiboStatus(const std::string& text, const std::string& attach, int64_t tag,
                                       double timeout) {
  sendService(kSortWeibo, text, attach, tag, timeout);
}
void KWSessionManager::sendAppService(const std::string& text, const std::string& attach, int64_t sort, int64_t tag,
                                      double timeout) {
  sendService(sort, text, attach, tag, timeout);
}
void KWSessionManager::sendContactAddress(const std::string& content, int64_t tag, double timeout) {
  sendService(kSortContactAddress, content, std::nullopt, tag, timeout);
}
void KWSessionManager::sendInstallNotice(const std::string& content, int64_t tag, double timeout) {
  sendService(kSortInstallNotice, content, std::nullopt, tag, timeout);
}

void KWSessionManager::doCallbackApp(const std::string& callbackId, std::string_view content) {
  doAppService(callbackId, std::string(content), std::nullopt);
}

}  // namespace messaging::session
