#pragma once
// A stand-in peer started by a test (a Python program of tools/): its
// standard input is a control pipe, the port it prints first is read with a
// time-out, its journal (one JSON line per request) is read back, and it is
// killed when the object goes. Also makes the H.264 clip the media stand-in
// streams. Every wait has a time-out.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace transit_test {

class StandIn {
 public:
  // script: path below the source root ("tools/media_server/media_server.py").
  StandIn(const std::string& script, const std::vector<std::string>& args, bool withJournal = true,
          const std::string& interpreter = "python3");
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  int port() const { return port_; }
  bool command(const std::string& line);
  std::vector<std::string> journal() const;
  bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds guard = std::chrono::seconds(15)) const;

 private:
  pid_t pid_ = -1;
  int control_ = -1;
  int port_ = 0;
  std::string journal_;
};

// A UDP socket on loopback, for datagrams a server sends to a port the test
// names (a stream sent to a destination or to a client port).
class DatagramSocket {
 public:
  DatagramSocket();
  ~DatagramSocket();
  DatagramSocket(const DatagramSocket&) = delete;
  DatagramSocket& operator=(const DatagramSocket&) = delete;

  int port() const { return port_; }
  // Reads what has come, without waiting; the number of datagrams.
  size_t Drain();
  // Whether `wanted` datagrams (counting from now) arrive within the guard.
  bool Arrive(size_t wanted, std::chrono::milliseconds guard);

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A field of a journal line ("" when absent).
std::string Field(const std::string& line, const std::string& name);
// The journal lines whose "method" is `method`.
std::vector<std::string> Requests(const std::vector<std::string>& journal, const std::string& method);
// The media stand-in's own times, in milliseconds, from each SETUP it
// answered to the first packet it sent after it (its "first rtp" note).
std::vector<double> SetupToFirstRtpMs(const std::vector<std::string>& journal);
// Makes an Annex B H.264 clip with ffmpeg (352x288, 25 fps, no B-frames, GOP
// 25) of `seconds`; its path, or "" when ffmpeg failed.
std::string MakeClip(int seconds);
std::string ReadFile(const std::string& path);
std::string SourcePath(const std::string& relative);
// A temporary file name (removed by the caller).
std::string TempPath(const char* stem);
// Runs a command line to its end; its standard output, and the exit status
// in *status.
std::string RunCapture(const std::string& commandLine, int* status);
// Runs a command line to its end (argv); the exit status.
int RunCommand(const std::vector<std::string>& argv, std::chrono::seconds guard = std::chrono::seconds(60));

}  // namespace transit_test
