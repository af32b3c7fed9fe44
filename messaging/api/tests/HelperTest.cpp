// History decoding, UTF-8 checks and the JSON helper.
#include <gtest/gtest.h>

#include "messaging/api/KChatHelper.h"
#include "messaging/wire/Message.h"

namespace messaging::api {
namespace {

// An empty string counts as valid, and so do a two-character Chinese word and a four-byte emoji.
// The rejected inputs each break a different UTF-8 rule: c0 af is an overlong slash, ed a0 80 a
// surrogate (U+D800), e4 b8 a three-byte sequence cut after two, 80 a continuation byte with no
// lead, and f4 90 80 80 is U+110000, one past the last code point.
TEST(HelperTest, Utf8Check) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},           {"abc", true},          {"群组", true},      {"\xf0\x9f\x98\x80", true},
      {"\xc0\xaf", false},  {"\xed\xa0\x80", false}, {"\xe4\xb8", false}, {"\x80", false},
      {"\xf4\x90\x80\x80", false},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(KChatHelper::isUtf8(text), ok) << text.size();
}

TEST(HelperTest, HistoryRecordsHaveTenBaseEntriesAndFileEntriesOnlyWithAnExtension) {
  wire::SyncResp resp;
  resp.set_nextkey("k");
  resp.set_folderid("f");
  wire::Meta* plain = resp.add_serverchanges();
  plain->set_index("a");
  plain->set_type("\x01");
  // The lone 0xff byte is not valid UTF-8, so this content cannot become text; the fileId entry is
  // still there, as an empty string rather than the "?" fallback.
  plain->set_content(std::string("\xff", 1));
  wire::Meta* withExt = resp.add_serverchanges();
  withExt->set_index("b");
  withExt->set_type("\x03");
  withExt->set_content("fid");
  wire::ExtContent ext;
  ext.set_thumbnail("th");
  ext.set_length(9);
  withExt->set_contentext(ext.SerializeAsString());
  wire::Meta* badExt = resp.add_serverchanges();
  badExt->set_index("c");
  badExt->set_type("\x03");
  // 0x0a opens a length-delimited field and 0xff starts a length that never finishes, so parsing
  // this extension fails.
  badExt->set_contentext(std::string("\x0a\xff", 2));

  auto list = KChatHelper::PBdecode(resp.SerializeAsString());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].size(), 10u);
  EXPECT_EQ((*list)[0]["fileId"].textOr("?"), "") << "no text";
  // The decoded extension adds four entries to the ten base ones.
  EXPECT_EQ((*list)[1].size(), 14u);
  EXPECT_EQ((*list)[1]["fileId"].textOr(""), "fid");
  EXPECT_EQ((*list)[1]["thumbnail"].textOr(""), "th");
  EXPECT_EQ((*list)[1]["filelength"].intOr(0), 9);
  EXPECT_EQ((*list)[2].size(), 10u) << "an extension that does not decode adds nothing";

  EXPECT_FALSE(KChatHelper::PBdecode(""));
  EXPECT_FALSE(KChatHelper::PBdecode("not a reply"));
  wire::SyncResp empty;
  empty.set_nextkey("k");
  empty.set_folderid("f");
  // A well-formed reply with no records gives no list at all, the same result as undecodable
  // input, so callers cannot tell the two apart from the return value.
  EXPECT_FALSE(KChatHelper::PBdecode(empty.SerializeAsString()));
}

TEST(HelperTest, JsonOfADictionaryOnly) {
  // A failed conversion becomes an empty string here, which the searches below then report as a
  // missing key.
  const std::string json = KChatHelper::creatJSONstringFromDic(kit::Value::object({{"cmd", 3}})).value_or("");
  EXPECT_NE(json.find("\"cmd\""), std::string::npos);
  EXPECT_NE(json.find('\n'), std::string::npos) << "pretty-printed";
  EXPECT_FALSE(KChatHelper::creatJSONstringFromDic(kit::Value::array({1})));
  EXPECT_GT(KChatHelper::BytesForDictionary(kit::Value::object({{"X-Token", "t"}})), 0u);
}

}  // namespace
}  // namespace messaging::api
