#include "messaging/session/KWSyncFlow.h"

#include <algorithm>

#include "messaging/transport/FolderIds.h"

namespace messaging::session {

wire::SyncReq SyncRequest::toSyncReq() const {
  wire::SyncReq r;
  r.set_key(key);
  r.set_folderid(folderId);
  for (const auto& m : clientChanges) *r.add_clientchanges() = m;
  return r;
}

std::string KWSyncFlow::getFolderId(const std::string& uid, const std::string& target) {
  return uid + (target.rfind('G', 0) == 0 ? "-grou-" : "-conv-") + target;
}

std::string KWSyncFlow::getChatRoomId(const std::string& uid, const std::string& room) { return uid + "-room-" + room; }

bool KWSyncFlow::isEmptySyncKey(const std::string& key) {
  if (key.size() < 2) return false;
  return key[key.size() - 1] == '.' || key[key.size() - 2] == '.';
}

std::optional<std::string> KWSyncFlow::getSyncKeyWithFolder(const std::string& folder, const std::string& messageId) {
  if (std::count(messageId.begin(), messageId.end(), '-') != 3) return std::nullopt;
  size_t at = 0;
  for (int i = 0; i < 3; ++i) at = messageId.find('-', at) + 1;
  return folder + ".+" + messageId.substr(at);
}

std::optional<std::string> KWSyncFlow::getSyncKey(const std::string& folder) const {
  auto it = keys_.find(folder);
  if (it == keys_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> KWSyncFlow::flag(const std::string& folder) const {
  auto it = flags_.find(folder);
  if (it == flags_.end()) return std::nullopt;
  return it->second;
}

bool KWSyncFlow::hasMsgInList(const std::string& folder) const {
  auto it = pending_.find(folder);
  return it != pending_.end() && !it->second.empty();
}

std::string KWSyncFlow::keyOrUnread(const std::string& folder) {
  return keys_.try_emplace(folder, kUnreadKey).first->second;
}

std::optional<SyncRequest> KWSyncFlow::queueClientChange(const std::string& folder, wire::Meta record) {
  const std::string key = keyOrUnread(folder);
  appendPending(folder, std::move(record));
  if (flags_.count(folder)) return std::nullopt;
  flags_[folder] = kFlagOut;
  return request(folder, key);
}

SyncRequest KWSyncFlow::request(const std::string& folder, const std::string& key) {
  SyncRequest r;
  r.folderId = folder;
  r.key = key;
  r.command = transport::FolderIds::isChatRoomFolder(folder) ? wire::KWFolderCommandChatRoomSync
                                                             : wire::KWFolderCommandSync;
  auto it = pending_.find(folder);
  if (it != pending_.end()) r.clientChanges = std::exchange(it->second, {});  // the list stays, emptied
  return r;
}

std::optional<SyncRequest> KWSyncFlow::processUnreadMsg(const std::string& folder) {
  auto key = getSyncKey(folder);
  if (!key) {
    keys_[folder] = kUnreadKey;
    flags_[folder] = kFlagOut;
    return request(folder, kUnreadKey);
  }
  auto f = flag(folder);
  if (f == kFlagOut) {
    flags_[folder] = kFlagMore;  // the sync under way asks once more
    return std::nullopt;
  }
  if (f == kFlagMore) return std::nullopt;
  flags_[folder] = kFlagOut;
  return request(folder, *key);
}

std::optional<SyncRequest> KWSyncFlow::addSyncKey(const std::string& nextKey, const std::string& folder) {
  const auto previous = getSyncKey(folder);
  keys_[folder] = nextKey;
  if (nextKey.size() < kMinChainKeyLength) {
    // The chain ends here. Leaving the flag set would park every later send of
    // the folder until a reconnect: clear it, and let waiting records go out.
    flags_.erase(folder);
    if (hasMsgInList(folder)) {
      flags_[folder] = kFlagOut;
      return request(folder, nextKey);
    }
    return std::nullopt;
  }
  if (!isEmptySyncKey(nextKey) || previous != nextKey) return request(folder, nextKey);
  if (flag(folder) == kFlagMore) {
    flags_[folder] = kFlagOut;  // the one extra request for what was announced
    return request(folder, nextKey);
  }
  // Flag "0", or none (a member list is asked without one): nothing was
  // announced, so only waiting records are worth a request. Asking the empty,
  // unchanged key again would get the same answer, and so on for ever.
  if (hasMsgInList(folder)) return request(folder, nextKey);
  flags_.erase(folder);  // the folder's sync is over
  return std::nullopt;
}

void KWSyncFlow::resetRunningResources() {
  flags_.clear();
  for (auto& [folder, list] : pending_) list.clear();
}

}  // namespace messaging::session
