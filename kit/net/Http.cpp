/*
 * Finds reply headers and reduces Content-Type to a bare media type, gives error codes their text,
 * and builds escaped form and query strings. Encoding is layered: appendQuery places what
 * formEncode joins, and formEncode passes each name and value through percentEscape. The functions
 * share no mutable state, so calls need no particular order.
 */
#include "kit/net/Http.h"

#include <algorithm>
#include <cctype>

namespace kit::net {

namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The cast matters because tolower is undefined for negative values other than EOF,
           // which a plain char can hold.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// "&", "=", "%" and "+" are not kept, so a field's text cannot be mistaken for formEncode's
// separators.
bool keptAsIs(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || c == '?';
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equalsIgnoreCase(key, name)) return value;
  return std::nullopt;
}

std::string HttpResponse::mediaType() const {
  const std::optional<std::string> value = header("Content-Type");
  if (!value) return "";
  const std::string& whole = *value;
  // Without a ";" find gives npos, which min turns into the whole length.
  const std::size_t end = std::min(whole.find(';'), whole.size());
  const std::size_t first = whole.find_first_not_of(" \t");
  // Also ensures end is at least 1, so end - 1 below cannot wrap.
  if (first == std::string::npos || first >= end) return "";
  // For "Text/HTML ; q=1" end is 10, the search from 9 skips the blank and last is 8, leaving nine
  // characters.
  const std::size_t last = whole.find_last_not_of(" \t", end - 1);
  std::string type = whole.substr(first, last - first + 1);
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return type;
}

const char* describe(ErrorCode code) {
  switch (code) {
    case ErrorCode::BadUrl: return "bad URL";
    case ErrorCode::CannotFindHost: return "cannot find host";
    case ErrorCode::CannotConnect: return "cannot connect to host";
    case ErrorCode::TimedOut: return "request timed out";
    case ErrorCode::ConnectionLost: return "connection lost";
    case ErrorCode::BadReply: return "bad server reply";
    case ErrorCode::HttpStatus: return "HTTP status outside 200-299";
    case ErrorCode::Cancelled: return "cancelled";
    case ErrorCode::Other: return "network error";
  }
  return "network error";
}

std::string percentEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned, so the shift yields a table index of 0 to 15: 0xE4 gives 14 and 4, "%E4".
    const auto c = static_cast<unsigned char>(ch);
    if (keptAsIs(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0f]);
    }
  }
  return out;
}

std::string formEncode(const Fields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    // Even an empty first field leaves "=" in out, so the separator is not lost.
    if (!out.empty()) out.push_back('&');
    out += percentEscape(name);
    out.push_back('=');
    out += percentEscape(value);
  }
  return out;
}

std::string appendQuery(const std::string& url, const Fields& fields) {
  if (fields.empty()) return url;
  const auto fragment = url.find('#');
  // The fragment must stay last: "/a?x=1#top" with y=2 becomes "/a?x=1&y=2#top".
  std::string head = url.substr(0, fragment);
  const std::string tail = fragment == std::string::npos ? "" : url.substr(fragment);
  head += head.find('?') == std::string::npos ? '?' : '&';
  return head + formEncode(fields) + tail;
}

}  // namespace kit::net
