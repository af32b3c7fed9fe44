/*
 * Splits a link into query and fragment pairs, builds H5 page addresses and splits coordinate
 * text. parse cuts at the first '#' before it looks for '?', so a '?' inside the fragment never
 * starts a query. Without a '#', the whole address is searched for the query.
 */
#include "app/discovery/H5Link.h"

#include <cstdlib>

#include "app/foundation/Common.h"
#include "app/foundation/VTCommonWebViewController.h"

namespace app {

H5Link H5Link::parse(const std::string& url) {
  H5Link link;
  link.url = url;
  const size_t hash = url.find('#');
  const std::string beforeFragment = url.substr(0, hash);
  const size_t question = beforeFragment.find('?');
  if (question != std::string::npos) {
    link.hasQuery = true;
    link.query = Common::dictionaryFromQuery(beforeFragment.substr(question + 1), TextEncoding::UTF8);
  }
  if (hash != std::string::npos) {
    link.hasFragment = true;
    link.fragment = Common::dictionaryFromQuery(url.substr(hash + 1), TextEncoding::UTF8);
  }
  link.ownHost = VTCommonWebViewController::isAllowedPage(url);
  return link;
}

std::string h5Page(const std::string& page, const kit::OrderedDictionary& query) {
  return h5Base() + page + "?" + kit::queryString(query);
}

std::optional<std::pair<std::string, std::string>> coordinatePair(const std::string& text) {
  const size_t comma = text.find(',');
  // Exactly one comma passes: "121.4,31.2" gives two parts, "1,2,3" gives nothing.
  if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) return std::nullopt;
  std::pair<std::string, std::string> parts{text.substr(0, comma), text.substr(comma + 1)};
  for (const auto& p : {parts.first, parts.second}) {
    if (p.empty()) return std::nullopt;
    char* end = nullptr;
    std::strtod(p.c_str(), &end);
    // strtod must consume the whole part, so "31.2x" is refused.
    if (end != p.c_str() + p.size()) return std::nullopt;
  }
  return parts;
}

}  // namespace app
