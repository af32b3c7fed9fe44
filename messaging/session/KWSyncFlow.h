#pragma once
// KWSyncFlow: the session's folder bookkeeping and the rules of the sync
// chain. Per folder it keeps the sync key ("0": not read yet), a sync flag
// (absent: idle; "0": a request is out; "1": more was announced meanwhile)
// and the records waiting to ride along on the next request. It only decides:
// each call answers the request to send, if any, and the caller frames and
// writes it (tag 0, 120 s). Belongs to the connection queue; not locked.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "messaging/wire/PacketMakers.h"

namespace messaging::session {

// What the caller should send: a SyncReq of the folder with the key and the
// pending records, with the folder command (sync, or chat-room sync).
struct SyncRequest {
  std::string folderId;
  std::string key;
  wire::KWFolderCommand command = wire::KWFolderCommandSync;
  std::vector<wire::Meta> clientChanges;

  wire::SyncReq toSyncReq() const;
};

class KWSyncFlow {
 public:
  static constexpr const char* kUnreadKey = "0";
  // The sync flags: a request is out; more was announced meanwhile.
  static constexpr const char* kFlagOut = "0";
  static constexpr const char* kFlagMore = "1";
  // A next key shorter than this ends the chain.
  static constexpr size_t kMinChainKeyLength = 3;
  // The write time-out of every sync request.
  static constexpr double kSyncWriteTimeoutSeconds = 120;

  // Folder ids of the signed-in user `uid`.
  static std::string getFolderId(const std::string& uid, const std::string& target);
  static std::string getChatRoomId(const std::string& uid, const std::string& room);
  // "." last or second-to-last; a key under two characters is never empty.
  static bool isEmptySyncKey(const std::string& key);
  // "<folder>.+<text after the third '-'>" for a message id with exactly three "-".
  static std::optional<std::string> getSyncKeyWithFolder(const std::string& folder, const std::string& messageId);

  std::optional<std::string> getSyncKey(const std::string& folder) const;
  void initFolder(const std::string& folder, const std::string& key) { keys_[folder] = key; }
  void removeSyncKey(const std::string& folder) { keys_.erase(folder); }
  std::optional<std::string> flag(const std::string& folder) const;
  bool hasMsgInList(const std::string& folder) const;
  // Marks a sync of the folder as under way ("0") unless it has a flag already.
  void setSyncOnlyFlag(const std::string& folder) { flags_.try_emplace(folder, kFlagOut); }
  void appendPending(const std::string& folder, wire::Meta record) { pending_[folder].push_back(std::move(record)); }
  // The folder's key; a folder never read gets "0" stored first.
  std::string keyOrUnread(const std::string& folder);
  // An outgoing record joins the folder's list. With no sync of the folder
  // under way one starts now and carries the list; otherwise the record
  // leaves with the request that follows the current one.
  std::optional<SyncRequest> queueClientChange(const std::string& folder, wire::Meta record);

  // Starts a folder's sync, or marks that more is due when one is under way.
  std::optional<SyncRequest> processUnreadMsg(const std::string& folder);
  // A sync reply's next key: store it and decide whether to ask again.
  std::optional<SyncRequest> addSyncKey(const std::string& nextKey, const std::string& folder);
  // A lost connection: no sync under way, nothing pending.
  void resetRunningResources();

 private:
  SyncRequest request(const std::string& folder, const std::string& key);

  std::map<std::string, std::string> keys_;
  std::map<std::string, std::string> flags_;
  std::map<std::string, std::vector<wire::Meta>> pending_;
};

}  // namespace messaging::session
