// The wire messages: golden encodings, required fields, parsing limits,
// builders, merging, equality, hash and the text form.
#include <gtest/gtest.h>

#include <functional>

#include "messaging/wire/Message.h"
#include "messaging/wire/tests/WireTestUtil.h"

namespace messaging::wire {
namespace {

using testing::hex;
using testing::unhex;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. On failure the
// empty string lets the calling test go on to its comparison.
std::string bytesOf(const google::protobuf::MessageLite& m) {
  auto r = toBytes(m);
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? r.value() : "";
}

// The smallest packet that serialises, since sort is required; the tests add fields to it one at a
// time.
KWDormaPacket sortOne() {
  KWDormaPacket p;
  p.set_sort(1);
  return p;
}

// Sets index and type together because Meta fails to build when either is absent.
Meta meta(const std::string& index, const std::string& type) {
  Meta m;
  m.set_index(index);
  m.set_type(type);
  return m;
}

// The expected bytes are text in the exact form hex() prints, lower case with single blanks,
// because the comparison is made on strings.
struct Golden {
  const char* name;
  std::function<std::string()> encode;
  const char* bytes;
};

TEST(WireMessages, EncodeToGoldenBytes) {
  const Golden cases[] = {
      {"sort only", [] { return bytesOf(sortOne()); }, "08 01"},
      {"two-byte tags", [] {
         // Field numbers from 16 up need two tag bytes. For uid, e2 01 decodes to 0x62 + 128 = 226
         // = 28 * 8 + 2, which is field 28 with a length-delimited value.
         auto p = sortOne();
         p.set_uid("a");
         p.set_uri("b");
         p.set_content("c");
         p.set_attach("d");
         return bytesOf(p);
       }, "08 01 e2 01 01 61 ea 01 01 62 f2 01 01 63 fa 01 01 64"},
      {"empty httpReq and httpResp", [] {
         // Calling the mutable accessor is enough to mark a sub-message present, so each is
         // written as its tag and a length of 0.
         auto p = sortOne();
         p.mutable_httpreq();
         p.mutable_httpresp();
         return bytesOf(p);
       }, "08 01 e2 03 00 ea 03 00"},
      {"code 0 set is written", [] { auto p = sortOne(); p.set_code(0); return bytesOf(p); }, "08 01 18 00"},
      {"attach set empty", [] { auto p = sortOne(); p.set_attach(""); return bytesOf(p); }, "08 01 fa 01 00"},
      {"negative code takes ten bytes", [] { auto p = sortOne(); p.set_code(-1); return bytesOf(p); },
       "08 01 18 ff ff ff ff ff ff ff ff ff 01"},
      {"callback id", [] { auto p = sortOne(); p.set_callbackid("02"); return bytesOf(p); }, "08 01 12 02 30 32"},
      {"meta from has tag 26", [] { auto m = meta("1", "\x01"); m.set_from("x"); return bytesOf(m); },
       "0a 01 31 12 01 01 1a 01 78"},
      {"empty ext content", [] { return bytesOf(ExtContent()); }, ""},
      {"meta with empty contentExt", [] {
         // ExtContent encodes to no bytes at all, yet setting the field marks it present, hence
         // the trailing 3a 00.
         auto m = meta("1", "\x01");
         m.set_contentext(bytesOf(ExtContent()));
         return bytesOf(m);
       }, "0a 01 31 12 01 01 3a 00"},
      {"slice without data", [] { DataSlice s; s.set_index(1); s.set_limit(2); return bytesOf(s); }, "08 01 10 02"},
      {"notice lists in field order", [] {
         // The lists are filled in the reverse of their field numbers: message is 3, expectAck 2
         // and unread 1. The output must still start with unread, whose five bytes are 0a 01 66 10
         // 01.
         Notice n;
         *n.add_message() = meta("m", "\x01");
         n.add_expectack("a");
         auto* u = n.add_unread();
         u->set_folderid("f");
         u->set_num(1);
         return bytesOf(n);
       }, "0a 05 0a 01 66 10 01 12 01 61 1a 06 0a 01 6d 12 01 01"},
      {"delete request with false flag", [] {
         FolderDeleteReq d;
         d.set_userchatwith("u");
         // An explicit false is still written, as 10 00, because presence and not the value
         // decides.
         d.set_iscontentonly(false);
         return bytesOf(d);
       }, "0a 01 75 10 00"},
      {"sync reply with hasNext false", [] {
         SyncResp r;
         r.set_nextkey("k");
         r.set_folderid("f");
         r.set_hasnext(false);
         return bytesOf(r);
       }, "0a 01 6b 12 01 66 30 00"},
      {"empty unread request", [] { return bytesOf(GetItemUnreadReq()); }, ""},
      {"create request members in order", [] {
         // Members keep the order in which they were added, "b" before "a"; nothing sorts them.
         FolderCreateReq c;
         c.set_userchatwith("u");
         c.add_anotheruser("b");
         c.add_anotheruser("a");
         return bytesOf(c);
       }, "0a 01 75 12 01 62 12 01 61"},
      {"empty string in a list is written", [] { GetItemUnreadReq r; r.add_folderid(""); return bytesOf(r); }, "0a 00"},
      {"sync request field order", [] {
         // The setters run in mixed order on purpose. The expected tags 0a, 12, 18, 20, 2a, 32,
         // 38, 42 and 48 are fields 1 to 9 in ascending order.
         SyncReq r;
         r.set_issiblinginharmony(true);
         r.add_selectiveack("s");
         r.set_issendonly(true);
         *r.add_clientchanges() = meta("1", "\x01");
         r.set_hintchildid("h");
         r.set_isforward(true);
         r.set_isfullsync(true);
         r.set_folderid("f");
         r.set_key("k");
         return bytesOf(r);
       }, "0a 01 6b 12 01 66 18 01 20 01 2a 01 68 32 06 0a 01 31 12 01 01 38 01 42 01 73 48 01"},
  };
  // EXPECT rather than ASSERT, so one wrong encoding does not hide the cases after it.
  for (const auto& c : cases) EXPECT_EQ(hex(c.encode()), c.bytes) << c.name;
}

TEST(WireMessages, MissingRequiredFieldsFailToBuild) {
  struct Case {
    const char* name;
    std::function<bool()> builds;
    bool expected;
  };
  const Case cases[] = {
      {"meta without type", [] { Builder<Meta> b; b->set_index("1"); return b.build().ok(); }, false},
      {"meta without index", [] { Builder<Meta> b; b->set_type("x"); return b.build().ok(); }, false},
      {"file data with an incomplete slice", [] {
         // The slice has an index but no limit. The required-field check descends into list
         // elements, so one incomplete slice fails the whole message.
         Builder<FileData> b;
         b->set_fid("f");
         b->add_slice()->set_index(1);
         return b.build().ok();
       }, false},
      {"file data without slices", [] { Builder<FileData> b; b->set_fid("f"); return b.build().ok(); }, true},
      {"delete request flag never set", [] { Builder<FolderDeleteReq> b; b->set_userchatwith("u"); return b.build().ok(); },
       false},
      {"unread without content", [] {
         // A num of 0 counts as set, and the absent content is optional.
         Builder<Unread> b;
         b->set_folderid("f");
         b->set_num(0);
         return b.build().ok();
       }, true},
      {"sync request with a bad change", [] {
         // The change carries an index but no type, which fails the enclosing request.
         Builder<SyncReq> b;
         b->set_key("0");
         b->set_folderid("f");
         b->add_clientchanges()->set_index("1");
         return b.build().ok();
       }, false},
      {"sync reply with empty next key", [] {
         // An empty string satisfies a required field, since only presence is checked; hasNext may
         // stay unset.
         Builder<SyncResp> b;
         b->set_nextkey("");
         b->set_folderid("f");
         return b.build().ok();
       }, true},
      {"packet without sort", [] { Builder<KWDormaPacket> b; b->set_uid("u"); return b.build().ok(); }, false},
      {"command without code", [] { Builder<Command> b; b->set_index(1); return b.build().ok(); }, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.builds(), c.expected) << c.name;
}

TEST(WireMessages, SerialisingAnUninitialisedMessageFailsWithoutAborting) {
  Meta m;
  m.set_index("1");
  // The library's own SerializeToString asserts the required fields in debug builds. Here the
  // caller gets an error result instead, and its text names the missing field.
  auto r = toBytes(m);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("type"), std::string::npos) << r.error();
}

TEST(WireMessages, ParsingChecksRequiredFieldsAndKeepsUnknownFields) {
  // No bytes at all is well-formed input, so the error is the missing sort and not Malformed. The
  // types below have no required field and accept it.
  EXPECT_EQ(parse<KWDormaPacket>("").error, WireError::MissingRequiredField);
  for (auto ok : {parse<KWHttpReq>("").ok(), parse<KWHttpResp>("").ok(), parse<KWAttribute>("").ok(),
                  parse<GetItemUnreadReq>("").ok(), parse<GetItemUnreadResp>("").ok()})
    EXPECT_TRUE(ok);

  // `sort` twice: the last wins. httpReq twice: the lists merge.
  auto twice = parse<KWDormaPacket>(unhex("08 01 08 05 e2 03 04 52 02 0a 00 e2 03 04 52 02 2a 00"));
  ASSERT_TRUE(twice.ok());
  EXPECT_EQ(twice.message->sort(), 5);
  // Each httpReq holds one headers entry (52 is field 10, length-delimited). Merging therefore
  // gives two, where replacing would leave one.
  EXPECT_EQ(twice.message->httpreq().headers_size(), 2);

  // Field 5 is not defined: kept and re-encoded after the defined fields.
  auto unknown = parse<KWDormaPacket>(unhex("28 07 08 01"));
  ASSERT_TRUE(unknown.ok());
  EXPECT_EQ(hex(bytesOf(*unknown.message)), "08 01 28 07");

  // `sort` as a length-delimited value is unknown, so `sort` is missing.
  EXPECT_EQ(parse<KWDormaPacket>(unhex("0a 01 01")).error, WireError::MissingRequiredField);

  // A SyncReq holding a record without type fails as a whole.
  EXPECT_EQ(parse<SyncReq>(unhex("0a 01 6b 12 01 66 32 03 0a 01 31")).error, WireError::MissingRequiredField);
}

TEST(WireMessages, MalformedInputIsRefused) {
  // 0x2b is 5 * 8 + 3, a group start, and 0x2c is 5 * 8 + 4, its end. Every group is closed, so
  // only the depth can be the cause of the refusal.
  std::string deep(65, '\x2b');  // field 5 start-group, 65 deep
  deep += std::string(65, '\x2c');
  // The control case: ten balanced groups of the same unknown field must parse, which shows that
  // groups as such are accepted.
  std::string shallow(10, '\x2b');
  shallow += std::string(10, '\x2c');
  // Each input breaks the wire format itself. For instance 12 05 30 announces five bytes and
  // brings one, and a varint may not run past ten bytes.
  const std::pair<const char*, std::string> cases[] = {
      {"truncated length", unhex("08 01 12 05 30")},
      {"endless varint", unhex("08 ff ff ff ff ff ff ff ff ff ff ff")},
      {"tag zero", unhex("08 01 00 00")},
      {"stray end group", unhex("08 01 2c")},
      {"nested past 64", deep + unhex("08 01")},
  };
  for (const auto& [name, bytes] : cases) EXPECT_EQ(parse<KWDormaPacket>(bytes).error, WireError::Malformed) << name;
  EXPECT_TRUE(parse<KWDormaPacket>(shallow + unhex("08 01")).ok());
}

TEST(WireMessages, BuilderYieldsOneMessageUntilCleared) {
  Builder<KWDormaPacket> b;
  b->set_sort(1);
  auto first = b.build();
  ASSERT_TRUE(first.ok());
  b->set_sort(9);  // spent: no effect
  // A spent builder refuses to build even though sort was set again; only clear makes it usable.
  EXPECT_FALSE(b.build().ok());
  b.clear();
  b->set_sort(2);
  auto again = b.build();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->sort(), 2);
  // The first result is independent of the builder: neither clear nor the second build changes it.
  EXPECT_EQ(first->sort(), 1);

  Builder<Meta> failing;
  failing->set_index("1");
  // Only a successful build spends the builder. After this failure the index is still there, and
  // adding the type is enough.
  EXPECT_FALSE(failing.build().ok());
  failing->set_type("t");  // the builder kept its message
  EXPECT_TRUE(failing.build().ok());
}

TEST(WireMessages, MergingAppendsListsAndIgnoresTheDefaultInstance) {
  Builder<KWHttpReq> b;
  b->add_headers()->set_name("own");
  b.mergeFrom(KWHttpReq::default_instance());
  KWHttpReq other;
  other.add_headers()->set_name("a");
  other.add_headers()->set_name("b");
  b.mergeFrom(other);
  auto r = b.build();
  // The default instance adds nothing, so the list is "own", "a", "b": the builder's own entry
  // first, then the merged ones in their order.
  ASSERT_EQ(r->headers_size(), 3);
  EXPECT_EQ(r->headers(2).name(), "b");
}

TEST(WireMessages, EqualityAndHashFollowPresenceAndValues) {
  EXPECT_TRUE(isEqual(KWHttpReq(), KWHttpReq()));
  EXPECT_EQ(hash(KWHttpReq()), hash(KWHttpReq()));
  auto a = sortOne(), b = sortOne();
  a.set_code(0);
  EXPECT_FALSE(isEqual(a, b));  // presence counts even at the default value
  b.set_code(0);
  EXPECT_TRUE(isEqual(a, b));
  EXPECT_EQ(hash(a), hash(b));
  b.set_text("x");
  // Unequal messages may share a hash in general; this asserts a difference for one pair only.
  EXPECT_NE(hash(a), hash(b));
  // Both messages are empty, but messages of different types never compare equal here.
  EXPECT_FALSE(isEqual(KWHttpReq(), KWHttpResp()));
  // The combining rule: h = 7 * 31 + hash(sort) for a packet of sort only, then the empty unknown set.
  EXPECT_NE(hash(sortOne()), hash(KWDormaPacket()));
}

TEST(WireMessages, TextFormLabelsValuesAndNesting) {
  auto p = sortOne();
  // The explicit length of 6 is needed because the value starts with a zero byte, which would end
  // a plain C string at once.
  p.set_uri(std::string("\x00\x11\xaa\xbb\xcc\xdd", 6));
  p.mutable_httpreq()->add_headers()->set_name("N");
  // Byte values print as hex in groups of four bytes, so six bytes give "0011aabb ccdd" and "N"
  // gives 4e. Each nesting level indents by two blanks.
  EXPECT_EQ(describe(p), "sort: 1\nuri: <0011aabb ccdd>\nhttpReq {\n  headers {\n    name: <4e>\n  }\n}\n");

  auto m = meta("1", "\x01");
  m.set_from("alice");
  // The label is pb_from although the accessor is set_from, and the value prints as readable text,
  // not hex.
  EXPECT_NE(describe(m).find("pb_from: alice\n"), std::string::npos) << describe(m);
  SyncResp r;
  r.set_hasnext(false);
  // Only fields that are set are printed, a false as 0, and describing works without nextKey and
  // folderId.
  EXPECT_EQ(describe(r), "hasNext: 0\n");
  EXPECT_TRUE(r.has_hasnext());

  Unread u;
  EXPECT_FALSE(u.has_content());
  // Reading an unset sub-message gives its default instance, so callers must ask has_content to
  // tell it from an empty one.
  EXPECT_TRUE(isEqual(u.content(), Meta::default_instance()));
}

}  // namespace
}  // namespace messaging::wire
