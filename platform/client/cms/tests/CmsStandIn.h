#pragma once
// CmsStandIn: starts the stand-in central management server
// (tools/cms_server/cms_server.py) for one test with a control pipe on its
// standard input, reads the port it prints first (with a time-out), and kills
// it when the test ends. The journal (one JSON line per request or command)
// is how a test sees what reached the server; every wait has a time-out.
#include <chrono>
#include <cstdint>
#include <functional>
#include <ios>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace cms_test {

class CmsStandIn {
 public:
  // script: the stand-in program, relative to the source tree (the device-
  // management and alarm stand-ins take the same launcher).
  explicit CmsStandIn(const std::vector<std::string>& args,
                      const std::string& script = "tools/cms_server/cms_server.py");
  ~CmsStandIn();
  CmsStandIn(const CmsStandIn&) = delete;
  CmsStandIn& operator=(const CmsStandIn&) = delete;

  bool started() const { return port_ > 0; }
  uint16_t port() const { return port_; }
  // Sends a control command ("push ...", "drop", "down", "up") and waits until
  // the journal shows it was carried out (one more line of that command).
  bool command(const std::string& line);
  // Lays out the device tree the server answers with from now on (the
  // "tree" command): `document` is {"org": TEXT, "devices": TEXT}, as
  // TreeDocument (CmsTrees.h) writes it. The file the command reads is gone
  // when this returns.
  bool layTree(const std::string& document);
  std::vector<std::string> journalLines() const;
  // Journal lines of an operation ("" for control lines).
  std::vector<std::string> linesOf(const std::string& operation) const;
  // The last control line of a command ("logins"), or "" when none.
  std::string lastLineOfCommand(const std::string& word) const;
  // The server's own count of the sessions it has up (its "logins" command:
  // logged in, or confirmed); -1 when it did not say.
  int sessionsUp();
  // Waits until pred holds for the journal (real time, at most `guard`).
  bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds guard = std::chrono::seconds(10)) const;

 private:
  // Reads what the server appended to the journal since the last read:
  // whole lines only, each parsed once for its operation, so that a test
  // polling a journal of many thousand lines (a long walk) reads only the
  // new ones.
  void Refresh() const;

  pid_t pid_ = -1;
  int control_ = -1;
  uint16_t port_ = 0;
  std::string journal_;
  mutable std::mutex journalMutex_;       // guards the four below
  mutable std::streamoff journalRead_ = 0;  // bytes of the journal taken into lines
  mutable std::vector<std::string> lines_;
  mutable std::vector<std::string> operations_;  // of each line ("" for control lines)
  mutable std::vector<std::string> commands_;    // of each control line ("" for the others)
};

// The value of a field of a journal line ("count" in "fields"), or none when
// the line has no such field: an empty value is a value.
std::optional<std::string> JournalFieldOf(const std::string& line, const std::string& field);
// The same, "" when absent: for reading a value, not for comparing one.
std::string JournalField(const std::string& line, const std::string& field);

}  // namespace cms_test
