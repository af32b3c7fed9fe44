// Routing of synced server changes to the delegate by folder and kind.
#include <gtest/gtest.h>

#include "messaging/api/KWAnalytics.h"
#include "messaging/session/KWSyncDelivery.h"
#include "messaging/session/tests/RecordingDelegate.h"

namespace messaging::session {
namespace {

using testing::RecordingDelegate;

// Also matches the "-conv-" shape of an ordinary chat folder. deliver() passes it as the target's
// contactFolder, and the table expects kind 1 here to give "contact:addr", not a "msg:" line.
constexpr const char* kContact = "u1-conv-contact";

// A delegate that also names the routes the recording one leaves out.
struct RouteDelegate {
  // The callbacks capture this, so an instance must stay where it was built: a copy would share
  // the delegate, whose callbacks would still write to the first object's routes. The delegate
  // member's initializer runs before this body, so it can be dereferenced here.
  RouteDelegate() {
    auto& d = *delegate;
    d.onRecvSubscribeMsg = span("subscribe");
    d.onRecvChatRoomMsg = span("room");
    d.onRecvVoice = [this](api::KChatSDK*, const std::string& id, const std::string& from, const std::string& to,
                           const std::string&, int64_t seq, int64_t, const api::Bytes&, const api::Bytes&,
                           const api::Error&) { add("voice:" + id + ":" + from + ">" + to + ":" + std::to_string(seq)); };
    d.onRecvGroupVoice = [this](api::KChatSDK*, const std::string& id, const std::string& group, const std::string&,
                                const std::string&, int64_t, int64_t, const api::Bytes&, const api::Bytes&,
                                const api::Error&) { add("groupVoice:" + group + ":" + id); };
    d.onContactAddress = [this](api::KChatSDK*, const api::Bytes& c, const api::Error&) { add("contact:" + c); };
    d.onSystemNotice = [this](api::KChatSDK*, const std::string& from, const std::string&, int64_t kind, int64_t,
                              const api::Bytes&, const api::Bytes&, const api::Error&) {
      add("system:" + from + ":" + std::to_string(kind));
    };
    d.onRecvFile = file("file");
    d.onRecvGroupFile = file("groupFile");
    d.onGroupOperation = [this](api::KChatSDK*, const std::string& g, const std::string& u, int64_t type,
                                const std::string& ext, const api::Error&) {
      add("groupOp:" + g + ":" + u + ":" + std::to_string(type) + ":" + ext);
    };
    d.onGetGroupMembers = [this](api::KChatSDK*, const std::string& g, const std::string& id, const api::Error&) {
      add("members:" + g + ":" + id);
    };
    d.onReceiveConfeneceCallback = [this](api::KChatSDK*, int64_t type, const std::string& from,
                                          const std::string& group, const std::string& room, const std::string& key,
                                          const std::optional<api::Users>&, const std::optional<std::string>&,
                                          const std::optional<std::string>&, const api::Error&) {
      add("conference:" + std::to_string(type) + ":" + from + ":" + group + ":" + room + ":" + key);
    };
    // Plain messages are observed through the recording delegate's own text lines. Lines with any
    // other prefix are dropped, so they cannot upset the exact comparison of routes.
    d.onLine = [this](const std::string& line) {
      if (line.rfind("msg:", 0) == 0 || line.rfind("groupMsg:", 0) == 0) routes.push_back(line);
    };
  }
  api::KChatSDKDelegate::SpanRecord span(std::string name) {
    return [this, name](api::KChatSDK*, const std::string& id, const std::string& a, const std::string& b, int64_t kind,
                        const std::string&, int64_t, const std::optional<std::string>& fileId, const api::Bytes&,
                        uint64_t, uint32_t, int64_t, const api::Bytes&, const api::Bytes&, const api::Error&) {
      add(name + ":" + id + ":" + a + ":" + b + ":" + std::to_string(kind) + ":" + fileId.value_or("<none>"));
    };
  }
  // Empty fields still leave their colons: file id "fid" with no thumbnail or extension and zero
  // sizes gives "fid:::0:0" after the two party names.
  api::KChatSDKDelegate::FileRecord file(std::string name) {
    return [this, name](api::KChatSDK*, const std::string& id, const std::string& a, const std::string& b, int64_t,
                        int64_t, const std::optional<std::string>& fileId, const api::Bytes& thumb,
                        const api::Bytes& ext, uint64_t length, uint32_t piece, const api::Error&) {
      add(name + ":" + id + ":" + a + ":" + b + ":" + fileId.value_or("<none>") + ":" + thumb + ":" + ext + ":" +
          std::to_string(length) + ":" + std::to_string(piece));
    };
  }
  void add(std::string line) { routes.push_back(std::move(line)); }

  // Wraps one change in a response of its own and returns a copy of what it triggered. Clearing
  // routes first lets one instance serve many cases without earlier lines leaking in.
  std::vector<std::string> deliver(const std::string& folder, const wire::Meta& meta) {
    routes.clear();
    wire::SyncResp resp;
    resp.set_folderid(folder);
    resp.set_nextkey("k");
    *resp.add_serverchanges() = meta;
    KWSyncDelivery::Target t;
    t.delegate = delegate.get();
    t.logvex = &analytics;
    t.contactFolder = kContact;
    // Runs the callback inline, so whatever passes through this hook is already in routes when
    // deliverServerChanges returns and no waiting is needed.
    t.onCallbackQueue = [](const std::function<void()>& call) { call(); };
    KWSyncDelivery::deliverServerChanges(resp, t);
    return routes;
  }

  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  api::RecordingAnalytics analytics;
  std::vector<std::string> routes;
};

// Builds a record with fixed index and parties, which is why "m1", "peer" and "u1" recur in the
// expected lines.
wire::Meta meta(uint8_t kind, std::string content = "c", std::string span = "", int32_t seq = 0) {
  wire::Meta m;
  m.set_index("m1");
  // The kind travels as one raw byte, not as decimal text: 20 becomes the single byte 0x14.
  m.set_type(std::string(1, static_cast<char>(kind)));
  m.set_from("peer");
  m.set_to("u1");
  m.set_content(std::move(content));
  // An empty argument leaves the span field unset instead of setting it to an empty string.
  if (!span.empty()) m.set_spanid(span);
  m.set_sequenceno(seq);
  return m;
}

// Serialized bytes used as the content of a kind 7 record. The raw type byte 2 comes out as the
// number in "groupOp:g7:bob:2:x".
std::string groupOperation() {
  wire::GroupOperation op;
  op.set_groupid("g7");
  op.set_type(std::string(1, '\x02'));
  op.set_username("bob");
  op.set_extend("x");
  return op.SerializeAsString();
}

TEST(DeliveryTest, EachFolderAndKindTakesItsRoute) {
  // An empty routes list means that the record must reach none of the observed callbacks.
  struct Case {
    const char* folder;
    wire::Meta meta;
    std::vector<std::string> routes;
  };
  // Neighbouring rows change one input at a time. Kind 7 is a subscription in a "-sub-" folder, a
  // group operation in a "-grou-" folder and nothing in a "-conv-" one. Kind 2 with a span is a
  // plain message at sequence 0 but voice at 3. Kind 20 in a conversation needs JSON whose cmd is
  // 3, as number or string. The group id g7 is the part between the dollar signs of
  // "u1-grou-G$g7$1".
  const Case cases[] = {
      {"u1-sub-news", meta(7), {"subscribe:m1:peer:u1:7:c"}},
      {"u1-pub-feed", meta(20, "{\"cmd\":3}"), {"subscribe:m1:peer:u1:20:{\"cmd\":3}"}},
      {"u1-room-r9", meta(1), {"room:m1:r9:peer:1:c"}},
      {"u1-conv-bob", meta(2, "v", "span", 0), {"msg:m1"}},
      {"u1-conv-bob", meta(2, "v", "span", 3), {"voice:m1:peer>u1:3"}},
      {"u1-grou-G$g7$1", meta(1, "v", "span", 2), {"groupVoice:g7:m1"}},
      {kContact, meta(1, "addr"), {"contact:addr"}},
      {"u1-system-conv-ops", meta(11), {"system:peer:11"}},
      {"u1-conv-bob", meta(17), {"msg:m1"}},
      {"u1-grou-G$g7$1", meta(10), {"groupMsg:g7:m1"}},
      {"u1-other", meta(1), {}},
      {"u1-conv-bob", meta(3, "fid"), {"file:m1:peer:u1:fid::" ":0:0"}},
      {"u1-grou-G$g7$1", meta(18, "fid"), {"groupFile:m1:g7:peer:fid::" ":0:0"}},
      {"u1-other", meta(3), {}},
      {"u1-grou-G$g7$1", meta(7, groupOperation()), {"groupOp:g7:bob:2:x"}},
      {"u1-conv-bob", meta(7, groupOperation()), {}},
      {"g7-prop-GMembers", meta(9), {"members:g7:m1"}},
      {"u1-conv-bob", meta(9), {}},
      {"u1-conv-bob", meta(20, R"({"cmd":3,"from":"a","groupid":"g","room":{"id":"r","key":"k"}})"),
       {"conference:3:a:g:r:k"}},
      {"u1-conv-bob", meta(20, R"({"cmd":"3","from":"a","groupid":"g","room":{"id":"r","key":"k"}})"),
       {"conference:3:a:g:r:k"}},
      {"u1-conv-bob", meta(20, R"({"cmd":4})"), {}},
      {"u1-conv-bob", meta(20, "not json"), {}},
      {"u1-conv-bob", meta(99), {}},
  };
  RouteDelegate d;
  for (const auto& c : cases)
    EXPECT_EQ(d.deliver(c.folder, c.meta), c.routes) << c.folder << " kind " << int(c.meta.type()[0]);
}

// The extension supplies thumbnail, extra content, length and piece size, while the file id comes
// from the record's own content. An unreadable id does not stop delivery: the callback still runs,
// with the id absent.
TEST(DeliveryTest, FileValuesComeFromTheExtensionAndAnInvalidTextHasNoFileId) {
  RouteDelegate d;
  wire::ExtContent ext;
  ext.set_thumbnail("th");
  ext.set_content("ex");
  ext.set_length(1234);
  ext.set_piecesize(512);
  // The byte 0xff never occurs in UTF-8, so this content cannot be read as text. The explicit
  // length of 2 fixes the size of the string.
  wire::Meta m = meta(4, std::string("\xff\xfe", 2));
  m.set_contentext(ext.SerializeAsString());
  EXPECT_EQ(d.deliver("u1-conv-bob", m), (std::vector<std::string>{"file:m1:peer:u1:<none>:th:ex:1234:512"}));
}

// Builds its response by hand because deliver() carries just one change, and this needs two in the
// same response.
TEST(DeliveryTest, AnUndecodableExtensionSkipsOnlyThatRecordAndIsLogged) {
  RouteDelegate d;
  wire::SyncResp resp;
  resp.set_folderid("u1-conv-bob");
  resp.set_nextkey("k");
  wire::Meta bad = meta(1);
  bad.set_index("bad");
  // Malformed protobuf: 0x0a opens field 1 as length-delimited, and 0xff starts a varint length
  // whose continuation bit promises another byte that never comes.
  bad.set_contentext(std::string("\x0a\xff", 2));
  *resp.add_serverchanges() = bad;
  // Placed after the bad record, so its arrival proves that the loop goes on past the failure.
  wire::Meta good = meta(1);
  good.set_index("good");
  *resp.add_serverchanges() = good;
  KWSyncDelivery::Target t;
  t.delegate = d.delegate.get();
  t.logvex = &d.analytics;
  t.onCallbackQueue = [](const std::function<void()>& call) { call(); };
  KWSyncDelivery::deliverServerChanges(resp, t);
  EXPECT_EQ(d.routes, (std::vector<std::string>{"msg:good"}));
  // Asserted, not just expected, because the next line indexes the first call. A count of one also
  // shows that the good record logs nothing here.
  ASSERT_EQ(d.analytics.calls().size(), 1u);
  // rfind with position 0 is a prefix test, so the rest of the logged text may vary.
  EXPECT_EQ(d.analytics.calls()[0].rfind("recordlog:PB Exception ", 0), 0u);
}

}  // namespace
}  // namespace messaging::session
