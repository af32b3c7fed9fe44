/*
 * Walks the server changes of one sync reply in order, decodes each into a Record and lets a
 * Router pick the delegate callback. The folder decides first: subscription, public and chat-room
 * folders take records of whatever kind, and the kind byte matters afterwards. Most callbacks go
 * through onQueue, which skips an unset slot and uses the caller's queue function; SIP records and
 * conference invitations run directly. The Router and the records hold references into the reply
 * and the Target, so both must outlive the loop.
 */
#include "messaging/session/KWSyncDelivery.h"

#include <algorithm>

#include "kit/foundation/Value.h"
#include "messaging/api/KChatHelper.h"
#include "messaging/transport/FolderIds.h"

namespace messaging::session::KWSyncDelivery {
namespace {

namespace F = transport::FolderIds;
using api::KChatSDKDelegate;

template <size_t N>
bool oneOf(uint8_t kind, const uint8_t (&kinds)[N]) {
  return std::find(std::begin(kinds), std::end(kinds), kind) != std::end(kinds);
}

// The values one record offers to every route.
struct Record {
  const wire::Meta& meta;
  uint8_t kind = 0;
  wire::ExtContent ext;  // empty when the record has none
  std::optional<std::string> fileId;

  // Negative sizes become 0 before the cast; -1 cast directly would be 18446744073709551615.
  uint64_t length() const { return static_cast<uint64_t>(std::max(0, ext.length())); }
  uint32_t piecesize() const { return static_cast<uint32_t>(std::max(0, ext.piecesize())); }
};

class Router {
 public:
  // Dereferences the delegate, so the Target must have one; deliverServerChanges returns early
  // without it.
  Router(const Target& t, const std::string& folder) : t_(t), d_(*t.delegate), folder_(folder) {}

  void route(const Record& r) {
    const wire::Meta& m = r.meta;
    const auto groupId = F::getGroupId(folder_);
    // The folder checks come before the kind checks, so a kind 3 record in a subscription folder
    // goes to onRecvSubscribeMsg and not to file().
    if (F::isSubFolder(folder_) || F::isPubFolder(folder_)) return spanRecord(d_.onRecvSubscribeMsg, r, m.from(), m.to());
    if (auto room = F::getRoomId(folder_); room && F::isChatRoomFolder(folder_))
      return spanRecord(d_.onRecvChatRoomMsg, r, *room, m.from());
    if (oneOf(r.kind, kMessageKinds)) return message(r, groupId);
    if (oneOf(r.kind, kFileKinds)) return file(r, groupId);
    if (r.kind == kGroupOperationKind) return groupOperation(r, groupId);
    if (r.kind == kMemberListKind) {
      if (auto g = F::getGroupIdFromPropFolder(folder_))
        onQueue(d_.onGetGroupMembers, [&] { d_.onGetGroupMembers(t_.sdk, *g, m.index(), std::nullopt); });
      return;
    }
    if (r.kind == kSipKind) {
      // Called directly on the current queue; the time is cut to 32 bits and an empty sender
      // becomes nullopt.
      if (F::isSipFolder(folder_) && t_.sip) t_.sip->recvSIPMessage(m.content(), static_cast<uint32_t>(m.time()),
                                 m.from().empty() ? std::nullopt : std::optional<std::string>(m.from()));
      return;
    }
    if (r.kind == kConferenceKind) conference(m);
  }

 private:
  template <class Slot, class Call>
  void onQueue(const Slot& slot, Call call) {
    // The calls passed here capture locals by reference. That holds because the Target's function
    // waits for the call to finish; one that returned earlier would leave them dangling.
    if (slot) t_.onCallbackQueue(call);
  }

  void spanRecord(const KChatSDKDelegate::SpanRecord& slot, const Record& r, const std::string& first,
                  const std::string& second) {
    const wire::Meta& m = r.meta;
    onQueue(slot, [&] {
      slot(t_.sdk, m.index(), first, second, r.kind, m.spanid(), m.sequenceno(), r.fileId, r.ext.thumbnail(),
           r.length(), r.piecesize(), m.time(), m.content(), r.ext.content(), std::nullopt);
    });
  }

  void message(const Record& r, const std::optional<std::string>& groupId) {
    const wire::Meta& m = r.meta;
    const std::string& ext = r.ext.content();
    // A span id and a non-zero sequence number together make a voice record, tested before the
    // folders below. With sequence number 0 the same record goes on as an ordinary message.
    if (!m.spanid().empty() && m.sequenceno() != 0) {
      if (groupId)
        return onQueue(d_.onRecvGroupVoice, [&] {
          d_.onRecvGroupVoice(t_.sdk, m.index(), *groupId, m.from(), m.spanid(), m.sequenceno(), m.time(),
                              m.content(), ext, std::nullopt);
        });
      return onQueue(d_.onRecvVoice, [&] {
        d_.onRecvVoice(t_.sdk, m.index(), m.from(), m.to(), m.spanid(), m.sequenceno(), m.time(), m.content(), ext,
                       std::nullopt);
      });
    }
    if (folder_ == t_.contactFolder)
      return onQueue(d_.onContactAddress, [&] { d_.onContactAddress(t_.sdk, m.content(), std::nullopt); });
    if (F::isSystemConvFolder(folder_))
      return onQueue(d_.onSystemNotice, [&] {
        d_.onSystemNotice(t_.sdk, m.from(), m.to(), r.kind, m.time(), m.content(), ext, std::nullopt);
      });
    if (F::isConvFolder(folder_))
      return onQueue(d_.onRecvMsg, [&] {
        d_.onRecvMsg(t_.sdk, m.index(), m.from(), m.to(), r.kind, m.time(), m.content(), ext, std::nullopt);
      });
    // A message whose folder passes none of the tests above and has no group id is dropped
    // silently.
    if (groupId)
      onQueue(d_.onRecvGroupMsg, [&] {
        d_.onRecvGroupMsg(t_.sdk, m.index(), *groupId, m.from(), r.kind, m.time(), m.content(), ext, std::nullopt);
      });
  }

  void file(const Record& r, const std::optional<std::string>& groupId) {
    const wire::Meta& m = r.meta;
    const bool conv = F::isConvFolder(folder_);
    // Past this line groupId is set whenever conv is false, which the *groupId below relies on.
    if (!conv && !groupId) return;
    const auto& slot = conv ? d_.onRecvFile : d_.onRecvGroupFile;
    const std::string& first = conv ? m.from() : *groupId;
    const std::string& second = conv ? m.to() : m.from();
    onQueue(slot, [&] {
      slot(t_.sdk, m.index(), first, second, r.kind, m.time(), r.fileId, r.ext.thumbnail(), r.ext.content(),
           r.length(), r.piecesize(), std::nullopt);
    });
  }

  void groupOperation(const Record& r, const std::optional<std::string>& groupId) {
    if (!groupId) return;
    auto op = wire::parse<wire::GroupOperation>(r.meta.content());
    if (!op.ok()) return;  // not an operation: nothing to tell
    const auto& g = *op.message;
    // Read as unsigned, so a byte such as 0xF0 gives 240 and not -16 where char is signed; an
    // empty type counts as 0.
    const int64_t type = g.type().empty() ? 0 : static_cast<uint8_t>(g.type()[0]);
    onQueue(d_.onGroupOperation,
            [&] { d_.onGroupOperation(t_.sdk, g.groupid(), g.username(), type, g.extend(), std::nullopt); });
  }

  // An invitation travels as JSON: {"cmd": 3, "from", "groupid", "room": {"id", "key"}}.
  void conference(const wire::Meta& m) {
    auto json = kit::Value::parseJson(m.content());
    if (!json.ok() || !json.value().isObject()) return;
    const kit::Value& v = json.value();
    if (!v.contains("cmd") || v["cmd"].textOr("") != kConferenceInvite) return;
    if (!d_.onReceiveConfeneceCallback) return;
    const kit::Value& room = v["room"];
    // Runs on the connection queue itself, as invitations from other paths do.
    d_.onReceiveConfeneceCallback(t_.sdk, kConferenceInviteType, v["from"].textOr(""), v["groupid"].textOr(""),
                                  room["id"].textOr(""), room["key"].textOr(""), std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt);
  }

  const Target& t_;
  KChatSDKDelegate& d_;
  const std::string& folder_;
};

}  // namespace

// A null delegate ends the whole delivery, SIP records included, although those do not use it.
void deliverServerChanges(const wire::SyncResp& response, const Target& target) {
  if (!target.delegate) return;
  Router router(target, response.folderid());
  for (const wire::Meta& meta : response.serverchanges()) {
    // A record without a kind byte belongs to no route.
    if (meta.type().empty()) continue;
    // The kind is the first type byte, read unsigned: 0x11 gives 17, which is in kMessageKinds.
    Record r{meta, static_cast<uint8_t>(meta.type()[0]), {}, std::nullopt};
    if (meta.has_contentext()) {
      auto ext = wire::parse<wire::ExtContent>(meta.contentext());
      // An extension that cannot be parsed costs this one record; the loop goes on with the next.
      if (!ext.ok()) {
        if (target.logvex)
          target.logvex->recordlog(std::string("PB Exception ") + wire::describe(ext.error), std::nullopt);
        continue;
      }
      r.ext = std::move(*ext.message);
    }
    // Set for every kind, not just files. Content that fails the check leaves fileId as nullopt
    // and the record is still routed.
    if (api::KChatHelper::isUtf8(meta.content())) r.fileId = meta.content();
    router.route(r);
  }
}

}  // namespace messaging::session::KWSyncDelivery
