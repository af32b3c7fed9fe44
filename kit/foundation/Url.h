#pragma once
// Url: building and taking apart URLs, percent-encoding and query parsing.
//
// A Url holds its components already percent-encoded, as they appear in the
// text. percentEncode() escapes a text for one component (a query value escapes
// "&", "=" and "+", a path keeps "/"); encodeWholeUrl() escapes a complete URL
// text the way the application escapes its H5 and share addresses (only what may
// not appear in a URL at all). Query and fragment texts parse into an
// OrderedDictionary. Plain values and pure functions; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/foundation/Result.h"

namespace kit {

// Texts under text keys, in the order the keys first appeared.
class OrderedDictionary {
 public:
  using Entry = std::pair<std::string, std::string>;

  // Adds the key at the end, or replaces its value in place.
  void set(const std::string& key, std::string value);
  std::optional<std::string> get(std::string_view key) const;
  std::string value(std::string_view key, const std::string& fallback = {}) const {
    return get(key).value_or(fallback);
  }
  bool contains(std::string_view key) const { return get(key).has_value(); }
  bool remove(std::string_view key);
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<Entry>& entries() const { return entries_; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  friend bool operator==(const OrderedDictionary& a, const OrderedDictionary& b) { return a.entries_ == b.entries_; }

 private:
  std::vector<Entry> entries_;
};

enum class UrlComponent { User, Password, Host, Path, PathSegment, Query, QueryItem, Fragment };

// Escapes every byte the component may not hold as is (UTF-8 bytes as %XX,
// upper-case hex).
std::string percentEncode(std::string_view text, UrlComponent component);
// Escapes a whole URL text: blanks, non-ASCII, control characters, "%", and
// "\"<>\\^`{|}"; URL punctuation (":/?#[]@!$&'()*+,;=") stays.
std::string encodeWholeUrl(std::string_view text);
// Replaces %XX escapes ("+" stays "+"); nothing when an escape is malformed or
// the result is not valid UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

// The key-value pairs of a query or fragment text: pieces cut at "&" or ";"
// (empty pieces ignored); a piece that is not exactly "key=value" is skipped;
// keys and values are decoded, and a piece whose escapes do not decode is
// skipped; a later pair replaces an earlier one with the same key.
OrderedDictionary dictionaryFromQuery(std::string_view query);
// "k=v&k2=v2" with each key and value encoded as a query item.
std::string queryString(const OrderedDictionary& items);

class Url {
 public:
  // Takes a URL text apart ("scheme://user:password@host:port/path?query#fragment").
  // Relative references (no scheme) are accepted: only the path, query and
  // fragment are set. Text with blanks or control characters is refused.
  static Result<Url> parse(std::string_view text);

  std::string scheme;              // lower-cased
  std::string user, password;      // encoded
  std::string host;                // lower-cased unless it is an IPv6 literal
  std::optional<int> port;
  std::string path;                // encoded
  std::optional<std::string> query;     // encoded, without "?"
  std::optional<std::string> fragment;  // encoded, without "#"
  bool hasAuthority = false;

  // The URL text.
  std::string toString() const;
  // The port, or the scheme's default (http 80, https 443, rtsp 554), or nothing.
  std::optional<int> effectivePort() const;
  // The path decoded ("" when it does not decode).
  std::string decodedPath() const;
  OrderedDictionary queryItems() const { return dictionaryFromQuery(query.value_or("")); }
  OrderedDictionary fragmentItems() const { return dictionaryFromQuery(fragment.value_or("")); }
  // Sets the query from items (encoded).
  void setQueryItems(const OrderedDictionary& items) { query = queryString(items); }
  // Appends a decoded path segment, with a "/" between.
  void appendPathSegment(std::string_view segment);
};

}  // namespace kit
