/*
 * Builds the request packets and frames them for sending. packet() fills the envelope's sort,
 * callback id and optional command byte; warpWithContent serialises an inner message into it, and
 * warpPacket serialises the whole and stores header and bytes for messageData(). Makers whose
 * content comes ready-made, or that have none, go straight to warpPacket. A packet or content that
 * lacks a required field is logged and nothing is stored, so a new maker's messageData() stays
 * empty. KWFileMetaMessage stands apart: it only holds the facts of a transfer and frames nothing.
 */
#include "messaging/wire/PacketMakers.h"

#include <filesystem>
#include <fstream>

#include "messaging/wire/WireLog.h"

namespace messaging::wire {

void KWAbstractMessage::warpMessageData(std::string_view packetBytes) {
  messageHeader_ = {kFrameVersion, 0, static_cast<uint32_t>(packetBytes.size())};
  messageData_ = frame(packetBytes);
}

bool KWAbstractMessage::warpPacket(const KWDormaPacket& packet) {
  // Tested before anything is stored, so a refused packet leaves the earlier header and data in
  // place.
  if (!packet.IsInitialized()) {
    log(LogLevel::Error, "packet not framed: missing required field");
    return false;
  }
  // Header and body in one buffer, one pass.
  const size_t size = packet.ByteSizeLong();
  // An empty frame serves as the six-byte header with length 0; the body is appended behind it and
  // the length filled in afterwards, which saves copying the body.
  std::string out = frame({});
  out.reserve(kFrameHeaderSize + size);
  packet.AppendPartialToString(&out);
  // Taken from what was really written. A body of 1000 bytes makes `out` 1006 long, n 1000, and
  // the last four header bytes 0, 0, 3, 232.
  const auto n = static_cast<uint32_t>(out.size() - kFrameHeaderSize);
  out[2] = static_cast<char>(n >> 24);
  out[3] = static_cast<char>(n >> 16);
  out[4] = static_cast<char>(n >> 8);
  out[5] = static_cast<char>(n);
  messageHeader_ = {kFrameVersion, 0, n};
  messageData_ = std::move(out);
  return true;
}

std::optional<KWHttpReq> KWAbstractMessage::httpReqWithAttributes(
    const std::vector<std::pair<std::string, std::string>>& attributes) {
  // Callers that dereference the result directly must pass at least one entry, as both makers
  // below do.
  if (attributes.empty()) return std::nullopt;
  KWHttpReq req;
  for (const auto& [name, value] : attributes) {
    auto* a = req.add_headers();
    a->set_name(name);
    a->set_value(value);
  }
  return req;
}

KWDormaPacket KWAbstractMessage::packet(int32_t sort, std::string_view callbackId, std::optional<uint8_t> uri) {
  KWDormaPacket p;
  p.set_sort(sort);
  p.set_callbackid(std::string(callbackId));
  // Built by count and character, so command 0 (sync) becomes a one-byte string holding a zero
  // byte. The field is then present, which differs from a packet without a command.
  if (uri) p.set_uri(std::string(1, static_cast<char>(*uri)));
  return p;
}

// The packet is taken by value so that the content can be set on it here. On failure warpPacket is
// not reached and nothing is framed.
void KWAbstractMessage::warpWithContent(KWDormaPacket p, const google::protobuf::MessageLite& content) {
  std::string bytes;
  if (!appendBytes(content, bytes)) {
    log(LogLevel::Error, "packet content not serialised: missing required field");
    return;
  }
  p.set_content(std::move(bytes));
  warpPacket(p);
}

KWHandShakeMessage::KWHandShakeMessage(std::string_view authorization, std::string_view refreshToken,
                                       const HandshakeHeaders& headers) {
  // All six headers are always sent, in this order; a configured value that is not known goes out
  // as an empty value.
  auto p = packet(KWPacketSortHandShake, KWCallbackId::HandShake);
  *p.mutable_httpreq() = *httpReqWithAttributes({{"Authorization", std::string(authorization)},
                                                 {"Refresh-Token", std::string(refreshToken)},
                                                 {"Accept-Language", headers.clientLanguage},
                                                 {"X-KVersion", headers.xKVersion},
                                                 {"X-Client-ID", headers.xClientID},
                                                 {"X-Provider", "dorma"}});
  warpPacket(p);
}

// Control packets carry neither command byte nor content, so sort and callback id are all that
// sets them apart.
KWHeartbeatMessage::KWHeartbeatMessage() { warpPacket(packet(KWPacketSortHeartbeat, KWCallbackId::Heartbeat)); }
KWKeepAliveMessage::KWKeepAliveMessage() { warpPacket(packet(KWPacketSortKeepAlive, KWCallbackId::KeepAlive)); }
KWPreCloseMessage::KWPreCloseMessage() { warpPacket(packet(KWPacketSortPreClose, KWCallbackId::PreClose)); }
KWCloseMessage::KWCloseMessage() { warpPacket(packet(KWPacketSortClose, KWCallbackId::Close)); }
KWLogoutMessage::KWLogoutMessage() { warpPacket(packet(KWPacketSortLogout, KWCallbackId::Logout)); }

KWGetItemUnreadMessage::KWGetItemUnreadMessage(const std::vector<std::string>& folderList) {
  GetItemUnreadReq req;
  for (const auto& f : folderList) req.add_folderid(f);
  warpWithContent(packet(KWPacketSortFolder, KWCallbackId::Unread, KWFolderCommandUnread), req);
}

KWGetItemUnreadMessage KWGetItemUnreadMessage::initWithAuth(std::string_view authorization) {
  KWGetItemUnreadMessage m;
  // The authorization travels in the envelope's httpreq, not in the content, which is an empty
  // GetItemUnreadReq. The callback id and command match the folder-list request.
  auto p = packet(KWPacketSortFolder, KWCallbackId::Unread, KWFolderCommandUnread);
  *p.mutable_httpreq() = *httpReqWithAttributes({{"Authorization", std::string(authorization)}});
  m.warpWithContent(std::move(p), GetItemUnreadReq());
  return m;
}

uint32_t KWGetFileMessage::batchSize(uint32_t limit) {
  // Rounds up without adding to `limit`, which could overflow near the 32-bit maximum. 12 slices
  // give 2 + 1 = 3, 0 gives 0, and 1000 gives 200, which the next line cuts to 50.
  const uint32_t n = limit / kGetFileBatchDivisor + (limit % kGetFileBatchDivisor ? 1 : 0);
  return n > kGetFileMaxBatch ? kGetFileMaxBatch : n;
}

bool KWGetFileMessage::replyFits(uint64_t slices, uint32_t piecesize, size_t fidLength) {
  // Widened to 64 bits before the addition, so a huge piecesize cannot wrap to a small one.
  const uint64_t perSlice = uint64_t{piecesize} + kSliceFieldsAllowance;
  if (perSlice > kMaxFrameBody || slices > kMaxFrameBody || fidLength > kMaxFrameBody) return false;
  // Each factor is now below 2^24: the product stays far inside 64 bits.
  return kEnvelopeAllowance + fidLength + slices * perSlice <= kMaxFrameBody;
}

KWGetFileMessage::KWGetFileMessage(std::string_view fid, uint32_t limit, uint32_t index) {
  FileData data;
  data.set_fid(std::string(fid));
  const uint32_t batch = batchSize(limit);
  // Slice numbers are 16-bit on this path: the end wraps with them.
  uint16_t i = static_cast<uint16_t>(index);
  const uint16_t end = static_cast<uint16_t>(index + batch);
  // With limit 12 the batch is 3: index 1 asks for slices 1, 2 and 3, while index 11 stops after
  // 12 because of the first test. The second test also keeps the 16-bit counter from running
  // round, since i stays below `end` before each step.
  while (i <= limit && i < end) {
    auto* s = data.add_slice();
    s->set_index(i);
    s->set_limit(static_cast<int32_t>(limit));
    i = static_cast<uint16_t>(i + 1);
  }
  warpWithContent(packet(KWPacketSortFolder, KWCallbackId::GetFile, KWFolderCommandGetFile), data);
}

// Names no slices. Sort, callback id and command equal those of the batch request, so the empty
// slice list is what marks a request for the whole file.
KWGetFileMessage::KWGetFileMessage(std::string_view fid) {
  FileData data;
  data.set_fid(std::string(fid));
  warpWithContent(packet(KWPacketSortFolder, KWCallbackId::GetFile, KWFolderCommandGetFile), data);
}

std::optional<KWSendFileMessage> KWSendFileMessage::initWithFile(const std::string& path, std::string_view fid,
                                                                 uint32_t limit, uint32_t index, uint32_t piecesize) {
  if (path.empty()) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // `index` counts from 1, so slice 3 of 1000-byte pieces starts at 2000.
  const uint32_t offset = piecesize * (index - 1);  // 32-bit, as the peer computes it
  in.seekg(offset);
  std::string bytes;
  // The last slice is read to the end of the file whatever its size: with 3 slices of 1000 bytes,
  // a 2500-byte file leaves 500 for it.
  if (index == limit) {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    bytes.resize(piecesize);
    in.read(bytes.data(), piecesize);
    // Cut to what was read; otherwise a short read would send trailing zero bytes as file data.
    bytes.resize(static_cast<size_t>(in.gcount()));
  }
  FileData data;
  data.set_fid(std::string(fid));
  auto* s = data.add_slice();
  s->set_index(static_cast<int32_t>(index));
  s->set_limit(static_cast<int32_t>(limit));
  s->set_data(std::move(bytes));
  KWSendFileMessage m;
  m.warpWithContent(packet(KWPacketSortFolder, KWCallbackId::SendFile, KWFolderCommandSendFile), data);
  return m;
}

KWGroupMessage KWGroupMessage::initWithCreater(std::string_view creater, const std::vector<std::string>& members,
                                               std::string_view index) {
  FolderCreateReq req;
  req.set_userchatwith(std::string(creater));
  for (const auto& m : members) req.add_anotheruser(m);
  KWGroupMessage m;
  // The prefix plus `index` gives each request its own callback id, "GC-5" for index "5". The
  // joined text is a temporary, which is fine because packet() copies it before the call ends.
  m.warpWithContent(packet(KWPacketSortFolder, std::string(KWCallbackId::GroupCreatePrefix) + std::string(index),
                           KWFolderCommandCreate),
                    req);
  return m;
}

KWGroupMessage KWGroupMessage::initWithGroup(std::string_view group, const std::vector<std::string>& members,
                                             int64_t type, std::string_view index) {
  // Only the low byte is kept: 258 becomes 2.
  const std::string code(1, static_cast<char>(static_cast<uint8_t>(type)));
  MetaSet set;
  for (const auto& member : members) {
    GroupOperation op;
    op.set_groupid(std::string(group));
    op.set_type(code);
    op.set_username(member);
    auto* meta = set.add_meta();
    meta->set_index(std::string(index));
    meta->set_to("group");
    // This byte tells what kind of content the Meta carries; the action itself is the code in op.
    // The operation is serialised into the Meta, the Metas into the MetaSet, and that into the
    // packet's content.
    meta->set_type(std::string(1, static_cast<char>(kGroupOperationKind)));
    appendBytes(op, *meta->mutable_content());
  }
  KWGroupMessage m;
  m.warpWithContent(packet(KWPacketSortFolder, std::string(KWCallbackId::GroupManagePrefix) + std::string(index),
                           KWFolderCommandManageGroup),
                    set);
  return m;
}

KWGroupMessage KWGroupMessage::initWithGroupSync(std::string_view group, std::string_view syncKey) {
  SyncReq req;
  req.set_key(std::string(syncKey));
  req.set_folderid(std::string(group) + "-prop-GMembers");
  KWGroupMessage m;
  // Uses the fixed sync id, shared with KWSyncMessage, rather than one made from an index as the
  // two makers above do.
  m.warpWithContent(packet(KWPacketSortFolder, KWCallbackId::Sync, KWFolderCommandSync), req);
  return m;
}

namespace {
// For content the caller has already encoded: the bytes are copied as they are, with no check of
// what they hold.
KWDormaPacket withContent(KWDormaPacket p, std::string_view content) {
  p.set_content(std::string(content));
  return p;
}
}  // namespace

KWNoticeMessage::KWNoticeMessage(std::string_view content, std::string_view callback) {
  warpPacket(withContent(packet(KWPacketSortNotice, callback), content));
}
KWSIPMessage::KWSIPMessage(std::string_view content, std::string_view callback) {
  warpPacket(withContent(packet(KWPacketSortSIP, callback), content));
}
KWConferenceMessage::KWConferenceMessage(std::string_view content, std::string_view callback) {
  warpPacket(withContent(packet(KWPacketSortConference, callback), content));
}

KWAppServiceMessage::KWAppServiceMessage(int64_t sort, std::string_view content, std::optional<std::string_view> attach,
                                         std::string_view callback) {
  auto p = withContent(packet(static_cast<int32_t>(sort), callback), content);
  // An empty attach still sets the field; only nullopt leaves it out.
  if (attach) p.set_attach(std::string(*attach));
  warpPacket(p);
}

// The callback id is the caller's choice here, unlike in KWSyncMessage, and the command byte is
// the folder sync one.
KWFolderSyncMessage::KWFolderSyncMessage(std::string_view folder, std::string_view syncKey, std::string_view callback) {
  FolderSyncReq req;
  req.set_folderid(std::string(folder));
  req.set_key(std::string(syncKey));
  warpWithContent(packet(KWPacketSortFolder, callback, KWFolderCommandFolderSync), req);
}

// Sends the same request type and command as group creation, but names just one user and uses the
// fixed id "03", where a group uses a "GC-" id.
KWFolderCreateMessage::KWFolderCreateMessage(std::string_view tuid) {
  FolderCreateReq req;
  req.set_userchatwith(std::string(tuid));
  warpWithContent(packet(KWPacketSortFolder, KWCallbackId::FolderCreate, KWFolderCommandCreate), req);
}

KWSyncMessage::KWSyncMessage(KWFolderCommand command, const SyncReq& request) {
  // Plain and chat-room sync share sort, callback id and content type, so the command byte alone
  // tells them apart.
  warpWithContent(packet(KWPacketSortFolder, KWCallbackId::Sync, command), request);
}

std::optional<KWFileMetaMessage> KWFileMetaMessage::initWithFile(const std::string& path, const std::string& fid,
                                                                 const std::string& tuid, int64_t type,
                                                                 int64_t targetType, uint32_t length,
                                                                 std::string thumbnail, std::string extent,
                                                                 uint32_t piecesize) {
  // Only empty strings are refused; the file is not opened, so its existence and length are not
  // checked against `length`.
  if (path.empty() || fid.empty() || tuid.empty()) return std::nullopt;
  KWFileMetaMessage m;
  m.filePath_ = path;
  // The last path component: "/a/b.txt" gives "b.txt".
  m.fileName_ = std::filesystem::path(path).filename().string();
  m.fileId_ = fid;
  m.toUid_ = tuid;
  m.thumbnail_ = std::move(thumbnail);
  m.extent_ = std::move(extent);
  m.fileLength_ = length;
  m.fileType_ = type;
  m.targetType_ = targetType;
  // The slice counters `limit` and `index` are not set here and stay 0 until the owner of the
  // transfer fills them in.
  m.piecesize = piecesize;
  return m;
}

}  // namespace messaging::wire
