#include "kit/foundation/Url.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "kit/foundation/Utf16.h"

namespace kit {

namespace {

constexpr int kMaxPort = 65535;

bool isUnreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(unsigned char c) { return std::string_view("!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos; }

bool allowed(unsigned char c, UrlComponent component) {
  if (c >= 0x80 || c <= 0x20 || c == 0x7F) return false;
  if (isUnreserved(c)) return true;
  switch (component) {
    case UrlComponent::User:
    case UrlComponent::Password: return isSubDelim(c);
    case UrlComponent::Host: return isSubDelim(c) || c == ':' || c == '[' || c == ']';
    case UrlComponent::Path: return isSubDelim(c) || c == ':' || c == '@' || c == '/';
    case UrlComponent::PathSegment: return isSubDelim(c) || c == ':' || c == '@';
    case UrlComponent::Query:
    case UrlComponent::Fragment: return isSubDelim(c) || c == ':' || c == '@' || c == '/' || c == '?';
    case UrlComponent::QueryItem:
      return (isSubDelim(c) && c != '&' && c != '=' && c != '+' && c != ';') || c == ':' || c == '@' || c == '/' ||
             c == '?';
  }
  return false;
}

void escapeByte(std::string& out, unsigned char c) {
  static const char* hex = "0123456789ABCDEF";
  out += '%';
  out += hex[c >> 4];
  out += hex[c & 15];
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool validUtf8(std::string_view s) {
  // A text is valid when re-encoding it through UTF-16 gives the same bytes.
  return utf16::toUtf8(utf16::toUtf16(s)) == s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// --- OrderedDictionary

void OrderedDictionary::set(const std::string& key, std::string value) {
  for (auto& [k, v] : entries_) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  entries_.emplace_back(key, std::move(value));
}

std::optional<std::string> OrderedDictionary::get(std::string_view key) const {
  for (const auto& [k, v] : entries_) {
    if (k == key) return v;
  }
  return std::nullopt;
}

bool OrderedDictionary::remove(std::string_view key) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

// --- Encoding

std::string percentEncode(std::string_view text, UrlComponent component) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (allowed(c, component)) {
      out += static_cast<char>(c);
    } else {
      escapeByte(out, c);
    }
  }
  return out;
}

std::string encodeWholeUrl(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    const bool keep = isUnreserved(c) || isSubDelim(c) ||
                      std::string_view(":/?#[]@").find(static_cast<char>(c)) != std::string_view::npos;
    if (keep) {
      out += static_cast<char>(c);
    } else {
      escapeByte(out, c);
    }
  }
  return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;  // "%" or "%X" at the end
    const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi << 4 | lo);
    i += 2;
  }
  if (!validUtf8(out)) return std::nullopt;
  return out;
}

OrderedDictionary dictionaryFromQuery(std::string_view query) {
  OrderedDictionary out;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find_first_of("&;", start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    const size_t eq = piece.find('=');
    if (eq == std::string_view::npos || piece.find('=', eq + 1) != std::string_view::npos) continue;
    auto key = percentDecode(piece.substr(0, eq));
    auto value = percentDecode(piece.substr(eq + 1));
    if (!key || !value) continue;
    out.set(*key, std::move(*value));
  }
  return out;
}

std::string queryString(const OrderedDictionary& items) {
  std::string out;
  for (const auto& [k, v] : items) {
    if (!out.empty()) out += '&';
    out += percentEncode(k, UrlComponent::QueryItem);
    out += '=';
    out += percentEncode(v, UrlComponent::QueryItem);
  }
  return out;
}

// --- Url

Result<Url> Url::parse(std::string_view text) {
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7F) return Result<Url>::failure("URL text holds a blank or control character");
  }
  Url u;
  std::string_view rest = text;
  // Fragment and query first: they may hold ":" and "/".
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    u.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    u.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  // Scheme: letters, digits, "+", "-", "." before the first ":", starting with a letter.
  if (size_t colon = rest.find(':'); colon != std::string_view::npos && colon > 0) {
    const std::string_view s = rest.substr(0, colon);
    const bool isScheme = std::isalpha(static_cast<unsigned char>(s[0])) &&
                          std::all_of(s.begin(), s.end(), [](char c) {
                            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                          });
    if (isScheme) {
      u.scheme = lower(s);
      rest = rest.substr(colon + 1);
    }
  }
  if (rest.substr(0, 2) == "//") {
    u.hasAuthority = true;
    rest = rest.substr(2);
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
      std::string_view info = authority.substr(0, at);
      authority = authority.substr(at + 1);
      size_t c = info.find(':');
      u.user = std::string(info.substr(0, c));
      if (c != std::string_view::npos) u.password = std::string(info.substr(c + 1));
    }
    std::string_view hostPart = authority;
    std::string_view portPart;
    if (!authority.empty() && authority[0] == '[') {
      size_t close = authority.find(']');
      if (close == std::string_view::npos) return Result<Url>::failure("unterminated IPv6 address in URL");
      hostPart = authority.substr(0, close + 1);
      if (close + 1 < authority.size()) {
        if (authority[close + 1] != ':') return Result<Url>::failure("unexpected text after IPv6 address");
        portPart = authority.substr(close + 2);
      }
      u.host = std::string(hostPart);
    } else {
      size_t c = authority.rfind(':');
      if (c != std::string_view::npos) {
        hostPart = authority.substr(0, c);
        portPart = authority.substr(c + 1);
      }
      u.host = lower(hostPart);
    }
    if (!portPart.empty()) {
      int port = -1;
      auto res = std::from_chars(portPart.data(), portPart.data() + portPart.size(), port);
      if (res.ec != std::errc() || res.ptr != portPart.data() + portPart.size() || port < 0 || port > kMaxPort) {
        return Result<Url>::failure("invalid port in URL");
      }
      u.port = port;
    }
  }
  u.path = std::string(rest);
  return u;
}

std::string Url::toString() const {
  std::string out;
  if (!scheme.empty()) out += scheme + ":";
  if (hasAuthority || !host.empty()) {
    out += "//";
    if (!user.empty() || !password.empty()) {
      out += user;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += host;
    if (port) out += ":" + std::to_string(*port);
    if (!path.empty() && path[0] != '/') out += '/';
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::optional<int> Url::effectivePort() const {
  if (port) return port;
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  if (scheme == "rtsp") return 554;
  return std::nullopt;
}

std::string Url::decodedPath() const { return percentDecode(path).value_or(""); }

void Url::appendPathSegment(std::string_view segment) {
  if (path.empty() || path.back() != '/') path += '/';
  path += percentEncode(segment, UrlComponent::PathSegment);
}

}  // namespace kit
