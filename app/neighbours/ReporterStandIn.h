#pragma once
// Stand-in for the usage-event reporter's page-path entry until the reporter
// library is in the tree. It keeps the page views it is given, in order, so
// tests can read them; the real reporter queues pagepath events instead.
// Safe from any thread (page views arrive on the global queue).
#include <optional>
#include <string>
#include <vector>

namespace app::neighbours {

struct PageView {
  std::optional<std::string> uid;
  std::optional<std::string> title;
};

class ReporterStandIn {
 public:
  static void recordPagepathWithuid(std::optional<std::string> uid, std::optional<std::string> appearvc);
  static std::vector<PageView> recorded();
  static void clear();
};

}  // namespace app::neighbours
