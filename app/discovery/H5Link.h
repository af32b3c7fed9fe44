#pragma once
// H5Link: what the discovery screens need to read the links their HTML5 pages
// ask to load. A link's query and fragment are parsed as UTF-8 pairs; a link
// counts as the application's own only when it is a page the common web page
// allows (the API host or a host of "api.allowed_hosts"), and only such links
// may open the application's own screens. Also builds the addresses of the H5 pages
// under "h5_v6/" with each query value encoded on its own. Pure functions;
// main thread (they read the shared state and settings).
#include <optional>
#include <string>
#include <utility>

#include "app/foundation/VTCommonWebViewController.h"
#include "kit/foundation/Url.h"

namespace app {

struct H5Link {
  std::string url;
  bool hasQuery = false;
  bool hasFragment = false;
  kit::OrderedDictionary query;
  kit::OrderedDictionary fragment;
  bool ownHost = false;

  static H5Link parse(const std::string& url);
};

// The H5 pages' base: the API base followed by "h5_v6/".
inline std::string h5Base() { return VTCommonWebViewController::h5Base(); }
// An H5 page address: base, page, "?" and the items, each encoded on its own.
std::string h5Page(const std::string& page, const kit::OrderedDictionary& query);
// "lng,lat" style text split into its two parts; nothing unless there are
// exactly two parts and both are decimal numbers.
std::optional<std::pair<std::string, std::string>> coordinatePair(const std::string& text);

}  // namespace app
