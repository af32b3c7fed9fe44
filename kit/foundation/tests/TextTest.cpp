/*
 * Checks text handling at the byte level: counting, converting and cutting UTF-8 by UTF-16 units,
 * then parsing, building and escaping addresses. The UTF-16 tests share one mixed string of 4
 * characters, 5 units and 9 bytes, so a mix-up of those three measures shows at once. Lookups of a
 * position inside a pair give nothing, while the cutting functions move the boundary instead. The
 * address tests go from query strings over whole addresses to the characters each component
 * escapes.
 */
#include <gtest/gtest.h>

#include "kit/foundation/Url.h"
#include "kit/foundation/Utf16.h"

namespace {

namespace u16 = kit::utf16;

// "a", "中" (one unit, 3 bytes), "😀" (a pair, 4 bytes), "b".
const std::string kMixed = "a\xE4\xB8\xAD\xF0\x9F\x98\x80" "b";

TEST(Utf16, CountsUnitsAsThePhoneDoes) {
  struct Case {
    std::string text;
    size_t units;
  } cases[] = {
      {"", 0}, {"abc", 3}, {"中文", 2}, {kMixed, 5}, {"\xF0\x9F\x91\x8D\xF0\x9F\x91\x8D", 4},
      {"\xE4\xB8", 2},      // a truncated sequence: one unit per byte
      {"\xC0\xAF", 2},      // an overlong form is no character
  };
  for (const auto& c : cases) EXPECT_EQ(u16::length(c.text), c.units) << c.text;
  EXPECT_EQ(u16::toUtf8(u16::toUtf16(kMixed)), kMixed);
  EXPECT_EQ(u16::toUtf16(kMixed).size(), 5u);
  // Half a pair has no UTF-8 form, so it turns into U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(u16::toUtf8(std::u16string(1, char16_t(0xD83D))), "\xEF\xBF\xBD");
}

TEST(Utf16, CodePointsRoundTripAndReplaceWhatIsNoCharacter) {
  EXPECT_EQ(u16::toUtf32(kMixed), (std::u32string{U'a', U'中', U'😀', U'b'}));
  EXPECT_EQ(u16::fromUtf32(u16::toUtf32(kMixed)), kMixed);
  // Each bad byte is replaced on its own, which agrees with the length of 2 counted for the same
  // bytes above.
  EXPECT_EQ(u16::toUtf32("\xC0\xAF"), (std::u32string{0xFFFD, 0xFFFD}));
  EXPECT_EQ(u16::fromUtf32(std::u32string{0xD800, 0x110000}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf16, OffsetsAndRangesRefuseToSplitAPair) {
  EXPECT_EQ(u16::utf8Offset(kMixed, 0), 0u);
  // Units 0 to 4 start at bytes 0, 1, 4, (none) and 8, since 中 takes 3 bytes and 😀 takes 4.
  EXPECT_EQ(u16::utf8Offset(kMixed, 2), 4u);
  EXPECT_EQ(u16::utf8Offset(kMixed, 3), std::nullopt);  // between the halves of 😀
  EXPECT_EQ(u16::utf8Offset(kMixed, 4), 8u);
  // The place just past the last unit is valid and gives the byte length; one further is refused.
  EXPECT_EQ(u16::utf8Offset(kMixed, 5), 9u);
  EXPECT_EQ(u16::utf8Offset(kMixed, 6), std::nullopt);
  EXPECT_EQ(u16::utf16Index(kMixed, 8), 4u);
  EXPECT_EQ(u16::utf16Index(kMixed, 2), 1u);  // inside 中
  // A range is a start and a length in units: {1, 3} covers units 1 to 3, which are bytes 1 to 7.
  auto r = u16::toUtf8Range(kMixed, {1, 3});
  ASSERT_TRUE(r);
  EXPECT_EQ(kMixed.substr(r->offset, r->length), "中😀");
  // This range would end at unit 3, between the halves; the next one would end at unit 6 of a text
  // with 5.
  EXPECT_FALSE(u16::toUtf8Range(kMixed, {1, 2}));
  EXPECT_FALSE(u16::toUtf8Range(kMixed, {4, 2}));
}

TEST(Utf16, CuttingNeverSplitsAPair) {
  struct Case {
    size_t max;
    std::string want;
  } cases[] = {{0, ""}, {1, "a"}, {2, "a中"}, {3, "a中"}, {4, "a中😀"}, {5, kMixed}, {99, kMixed}};
  // A limit of 3 would keep half of 😀, so the result falls back to 2 units.
  for (const auto& c : cases) EXPECT_EQ(u16::prefix(kMixed, c.max), c.want) << c.max;
  EXPECT_EQ(u16::substring(kMixed, {1, 2}), "中");  // the end moves before the pair
  EXPECT_EQ(u16::substring(kMixed, {3, 2}), "b");   // the start moves past it
  // A length beyond the end is clamped, and a start beyond the end gives an empty text.
  EXPECT_EQ(u16::substring(kMixed, {4, 50}), "b");
  EXPECT_EQ(u16::substring(kMixed, {50, 1}), "");
}

TEST(Url, QueryParsingFollowsTheApplicationsRules) {
  // The semicolon separates pairs just as & does, or b would not come out clean. The piece c=x=y
  // has two equals signs and is dropped, the empty piece between && is passed over, and the later
  // a replaces the value of the first.
  auto d = kit::dictionaryFromQuery("a=1&b=%E4%B8%AD;c=x=y&&a=2");
  EXPECT_EQ(d.get("a"), "2");
  EXPECT_EQ(d.get("b"), "中");
  EXPECT_FALSE(d.contains("c"));
  EXPECT_EQ(d.entries().front().first, "a");  // a keeps its first place
  auto e = kit::dictionaryFromQuery("plus=a+b&empty=&noequals&bad=%E4%B8&half=%4&ok=%41");
  // A plus sign stays a plus and is not read as a space.
  EXPECT_EQ(e.get("plus"), "a+b");
  EXPECT_EQ(e.get("empty"), "");
  EXPECT_FALSE(e.contains("noequals"));
  EXPECT_FALSE(e.contains("bad"));  // escapes that are no UTF-8
  EXPECT_FALSE(e.contains("half"));
  EXPECT_EQ(e.get("ok"), "A");
  EXPECT_TRUE(kit::dictionaryFromQuery("").empty());
}

TEST(Url, TakesApartAndRebuildsAddresses) {
  // Scheme and host come back in lower case; the path, query and fragment keep their spelling, so
  // %20 survives the rebuild.
  auto u = kit::Url::parse("HTTP://user:pw@Example.COM:8080/h5_v6/page.html?cid=12&x=%20#tid=7&morecourse_sid=3");
  ASSERT_TRUE(u.ok()) << u.error();
  EXPECT_EQ(u->scheme, "http");
  EXPECT_EQ(u->user, "user");
  EXPECT_EQ(u->password, "pw");
  EXPECT_EQ(u->host, "example.com");
  EXPECT_EQ(u->port, 8080);
  EXPECT_EQ(u->path, "/h5_v6/page.html");
  EXPECT_EQ(u->queryItems().get("x"), " ");
  EXPECT_EQ(u->fragmentItems().get("morecourse_sid"), "3");
  EXPECT_EQ(u->toString(), "http://user:pw@example.com:8080/h5_v6/page.html?cid=12&x=%20#tid=7&morecourse_sid=3");

  auto app = kit::Url::parse("safepay://?result=%7B%7D");
  ASSERT_TRUE(app.ok());
  EXPECT_EQ(app->scheme, "safepay");
  EXPECT_EQ(app->host, "");
  EXPECT_EQ(app->queryItems().get("result"), "{}");
  auto v6 = kit::Url::parse("rtsp://[::1]:554/live");
  ASSERT_TRUE(v6.ok());
  EXPECT_EQ(v6->host, "[::1]");
  EXPECT_EQ(kit::Url::parse("rtsp://h/x")->effectivePort(), 554);

  // In order: a port above 65535, a port with a letter, a bracket never closed, and a space in the
  // host.
  for (const char* bad : {"http://h:99999/", "http://h:12a/", "http://[::1/", "http://a b/"}) {
    EXPECT_FALSE(kit::Url::parse(bad).ok()) << bad;
  }

  kit::Url built;
  built.scheme = "http";
  built.host = "127.0.0.1";
  built.port = 8080;
  built.path = "/api_v6";
  built.appendPathSegment("common_api.php");
  kit::OrderedDictionary q;
  q.set("action", "getShare");
  q.set("title", "瑜伽 & 钢琴=1+1");
  built.setQueryItems(q);
  EXPECT_EQ(built.toString(),
            "http://127.0.0.1:8080/api_v6/common_api.php?action=getShare&title=%E7%91%9C%E4%BC%BD%20%26%20%E9%92%A2%E7%90%B4%3D1%2B1");
  EXPECT_EQ(kit::Url::parse(built.toString())->queryItems(), q);
}

TEST(Url, EncodingPerComponentAndForWholeAddresses) {
  const std::string text = "a b/c?d&e=f+g#中%";
  // The slash stays in a path but is escaped within one segment. A query item keeps / and ? but
  // escapes &, = and +, which would otherwise break the pair apart or change its meaning.
  EXPECT_EQ(kit::percentEncode(text, kit::UrlComponent::Path), "a%20b/c%3Fd&e=f+g%23%E4%B8%AD%25");
  EXPECT_EQ(kit::percentEncode(text, kit::UrlComponent::PathSegment), "a%20b%2Fc%3Fd&e=f+g%23%E4%B8%AD%25");
  EXPECT_EQ(kit::percentEncode(text, kit::UrlComponent::QueryItem), "a%20b/c?d%26e%3Df%2Bg%23%E4%B8%AD%25");
  // Here the delimiters are taken as already meant, so ?, &, = and # stay, and the space and the
  // Chinese characters are escaped.
  EXPECT_EQ(kit::encodeWholeUrl("http://h/trapmap2.html?trapmap=trapmap&title=上海 店&to=121.48,31.24#x"),
            "http://h/trapmap2.html?trapmap=trapmap&title=%E4%B8%8A%E6%B5%B7%20%E5%BA%97&to=121.48,31.24#x");
  EXPECT_EQ(kit::percentDecode(kit::percentEncode(text, kit::UrlComponent::QueryItem)), text);
  EXPECT_EQ(kit::percentDecode("100%"), std::nullopt);
  EXPECT_EQ(kit::percentDecode("%zz"), std::nullopt);
}

}  // namespace
