#pragma once
// The packet makers: one small class per kind of request. Each constructor
// builds its KWDormaPacket, serialises it and frames it, so a caller only
// reads messageData() and hands the bytes to the connection. The vocabulary
// the makers and the reply dispatch share (packet sorts, the one-byte folder
// commands in `uri`, the callback ids) lives here too.
//
// Makers take plain values: the transport fills the Authorization value and
// the handshake's configured headers. A maker is used once, by one thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "messaging/wire/Frame.h"
#include "messaging/wire/Message.h"

namespace messaging::wire {

// Field `sort` of the envelope.
enum KWPacketSort : int32_t {
  KWPacketSortHeartbeat = 1,
  KWPacketSortClose = 17,
  KWPacketSortFolder = 257,
  KWPacketSortHandShake = 273,
  KWPacketSortNotice = 274,
  KWPacketSortNoticeCallback = 276,
  KWPacketSortLogout = 400,
  KWPacketSortPreClose = 401,
  KWPacketSortKeepAlive = 402,
  KWPacketSortSIP = 769,
  KWPacketSortConference = 772,
};

// The one `uri` byte of a sort-257 packet.
enum KWFolderCommand : uint8_t {
  KWFolderCommandSync = 0,
  KWFolderCommandSendFile = 1,
  KWFolderCommandFolderSync = 2,
  KWFolderCommandCreate = 3,
  KWFolderCommandUnread = 5,
  KWFolderCommandManageGroup = 6,
  KWFolderCommandGetFile = 9,
  KWFolderCommandChatRoomSync = 33,
};

// Callback ids: a reply carries its request's; a push carries the empty text.
namespace KWCallbackId {
inline constexpr std::string_view HandShake = "01";
inline constexpr std::string_view Heartbeat = "02";
inline constexpr std::string_view FolderCreate = "03";
inline constexpr std::string_view Sync = "07";
inline constexpr std::string_view SendFile = "08";
inline constexpr std::string_view GetFile = "12";
inline constexpr std::string_view Unread = "13";
inline constexpr std::string_view Close = "19";
inline constexpr std::string_view KeepAlive = "20";
inline constexpr std::string_view Notice = "21";
inline constexpr std::string_view Logout = "22";
inline constexpr std::string_view PreClose = "23";
inline constexpr std::string_view SIP = "24";
inline constexpr std::string_view UnreadNotice = "25";
inline constexpr std::string_view Conference = "26";
inline constexpr std::string_view GroupCreatePrefix = "GC-";
inline constexpr std::string_view GroupManagePrefix = "GM-";
}  // namespace KWCallbackId

// The kind byte of a Meta that carries a group operation.
inline constexpr uint8_t kGroupOperationKind = 7;
// Requests for file slices name about a fifth of the file, at most this many.
inline constexpr uint32_t kGetFileBatchDivisor = 5;
inline constexpr uint32_t kGetFileMaxBatch = 50;

// Base of every maker: the frame of the last framing.
class KWAbstractMessage {
 public:
  const std::string& messageData() const { return messageData_; }
  const KWMessageHeader& messageHeader() const { return messageHeader_; }

  // Frames serialised packet bytes into messageData.
  void warpMessageData(std::string_view packetBytes);
  void warpMessageDataWithOutEncrypt(std::string_view packetBytes) { warpMessageData(packetBytes); }
  // Serialises and frames a packet in one buffer; false (nothing framed) when
  // the packet lacks a required field.
  bool warpPacket(const KWDormaPacket& packet);

  static KWMessageHeader headerWithData(const uint8_t* bytes) { return wire::headerWithData(bytes); }
  // One KWAttribute per entry, in the given order; none for an empty list.
  static std::optional<KWHttpReq> httpReqWithAttributes(const std::vector<std::pair<std::string, std::string>>& attributes);

 protected:
  // A packet of `sort` with `callbackId` and, for folder commands, the `uri` byte.
  static KWDormaPacket packet(int32_t sort, std::string_view callbackId, std::optional<uint8_t> uri = std::nullopt);
  // The packet with `content` = the serialised inner message, framed.
  void warpWithContent(KWDormaPacket packet, const google::protobuf::MessageLite& content);

 private:
  std::string messageData_;
  KWMessageHeader messageHeader_;
};

// The handshake's configured header values (empty when not known).
struct HandshakeHeaders {
  std::string clientLanguage;  // "Accept-Language"
  std::string xKVersion;       // "X-KVersion"
  std::string xClientID;       // "X-Client-ID"
};

class KWHandShakeMessage : public KWAbstractMessage {
 public:
  // Six headers: Authorization, Refresh-Token, the three configured ones and
  // "X-Provider: dorma".
  KWHandShakeMessage(std::string_view authorization, std::string_view refreshToken, const HandshakeHeaders& headers);
};

// The control packets: no content, a fixed sort and callback id each.
class KWHeartbeatMessage : public KWAbstractMessage { public: KWHeartbeatMessage(); };
class KWKeepAliveMessage : public KWAbstractMessage { public: KWKeepAliveMessage(); };
class KWPreCloseMessage : public KWAbstractMessage { public: KWPreCloseMessage(); };
class KWCloseMessage : public KWAbstractMessage { public: KWCloseMessage(); };
class KWLogoutMessage : public KWAbstractMessage { public: KWLogoutMessage(); };

class KWGetItemUnreadMessage : public KWAbstractMessage {
 public:
  // A request for the given folders (all when empty).
  explicit KWGetItemUnreadMessage(const std::vector<std::string>& folderList);
  // An empty request carrying one "Authorization" header.
  static KWGetItemUnreadMessage initWithAuth(std::string_view authorization);

 private:
  KWGetItemUnreadMessage() = default;
};

class KWGetFileMessage : public KWAbstractMessage {
 public:
  // Slices index .. min(limit, index + batch - 1), batch = ceil(limit / 5) up to 50.
  KWGetFileMessage(std::string_view fid, uint32_t limit, uint32_t index);
  // The whole file.
  explicit KWGetFileMessage(std::string_view fid);

  // How many slices one batch request of a file of `limit` slices asks for.
  static uint32_t batchSize(uint32_t limit);
  // Whether a reply carrying `slices` slices of `piecesize` bytes fits in one
  // frame (the reader's cap), with room for the envelope and slice fields. A
  // reply that cannot fit would put the stream out of step: it is not asked.
  static bool replyFits(uint64_t slices, uint32_t piecesize, size_t fidLength);
  // Room kept in a frame for the envelope, and per slice for its fields.
  static constexpr uint64_t kEnvelopeAllowance = 4'096;
  static constexpr uint64_t kSliceFieldsAllowance = 24;
};

class KWSendFileMessage : public KWAbstractMessage {
 public:
  // Slice `index` (from 1) of the file at `path`: piecesize bytes at
  // piecesize * (index - 1), or the rest of the file for the last slice.
  // Nothing when the file cannot be read.
  static std::optional<KWSendFileMessage> initWithFile(const std::string& path, std::string_view fid, uint32_t limit,
                                                       uint32_t index, uint32_t piecesize);

 private:
  KWSendFileMessage() = default;
};

class KWGroupMessage : public KWAbstractMessage {
 public:
  static KWGroupMessage initWithCreater(std::string_view creater, const std::vector<std::string>& members,
                                        std::string_view index);
  // One Meta per member carrying a GroupOperation; `type`'s low byte is the code.
  static KWGroupMessage initWithGroup(std::string_view group, const std::vector<std::string>& members, int64_t type,
                                      std::string_view index);
  // A sync of the group's member folder "<group>-prop-GMembers".
  static KWGroupMessage initWithGroupSync(std::string_view group, std::string_view syncKey);

 private:
  KWGroupMessage() = default;
};

// Packets whose content the caller made: notices, SIP text, conference commands.
class KWNoticeMessage : public KWAbstractMessage {
 public:
  KWNoticeMessage(std::string_view content, std::string_view callback);
};
class KWSIPMessage : public KWAbstractMessage {
 public:
  KWSIPMessage(std::string_view content, std::string_view callback);
};
class KWConferenceMessage : public KWAbstractMessage {
 public:
  KWConferenceMessage(std::string_view content, std::string_view callback);
};
class KWAppServiceMessage : public KWAbstractMessage {
 public:
  KWAppServiceMessage(int64_t sort, std::string_view content, std::optional<std::string_view> attach,
                      std::string_view callback);
};

class KWFolderSyncMessage : public KWAbstractMessage {
 public:
  KWFolderSyncMessage(std::string_view folder, std::string_view syncKey, std::string_view callback);
};
class KWFolderCreateMessage : public KWAbstractMessage {
 public:
  explicit KWFolderCreateMessage(std::string_view tuid);
};

// The sync packet the session builds: sort 257, `uri` sync or chat-room sync,
// callback id "07", content a SyncReq.
class KWSyncMessage : public KWAbstractMessage {
 public:
  KWSyncMessage(KWFolderCommand command, const SyncReq& request);
};

// The descriptor of one file transfer (not a packet).
class KWFileMetaMessage {
 public:
  // Nothing without a path, a file id or a receiver.
  static std::optional<KWFileMetaMessage> initWithFile(const std::string& path, const std::string& fid,
                                                       const std::string& tuid, int64_t type, int64_t targetType,
                                                       uint32_t length, std::string thumbnail, std::string extent,
                                                       uint32_t piecesize);
  const std::string& filePath() const { return filePath_; }
  const std::string& fileName() const { return fileName_; }
  const std::string& fileId() const { return fileId_; }
  const std::string& toUid() const { return toUid_; }
  const std::string& thumbnail() const { return thumbnail_; }
  const std::string& extent() const { return extent_; }
  uint64_t fileLength() const { return fileLength_; }
  int64_t fileType() const { return fileType_; }
  int64_t targetType() const { return targetType_; }
  uint32_t limit = 0;
  uint32_t index = 0;
  uint32_t piecesize = 0;

 private:
  KWFileMetaMessage() = default;
  std::string filePath_, fileName_, fileId_, toUid_, thumbnail_, extent_;
  uint64_t fileLength_ = 0;
  int64_t fileType_ = 0, targetType_ = 0;
};

}  // namespace messaging::wire
