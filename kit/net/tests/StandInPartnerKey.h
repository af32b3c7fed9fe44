#pragma once
// The wallet partner's host key of the stand-ins a test program starts: made
// at random once per program and kept in a file only this user may read
// (0600), which the API stand-in and the wallet gateway stand-in are handed
// (--partner-key-file), as the demo's start-up hands them its own. The
// repository holds no such key. The file and its folder go when the program
// ends. Thread-safe (a function-local static).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

namespace kit::net::testing {

class StandInPartnerKey {
 public:
  static const StandInPartnerKey& shared() {
    static const StandInPartnerKey key;
    return key;
  }
  const std::string& key() const { return key_; }
  const std::string& file() const { return file_; }

  StandInPartnerKey(const StandInPartnerKey&) = delete;
  StandInPartnerKey& operator=(const StandInPartnerKey&) = delete;
  ~StandInPartnerKey() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  StandInPartnerKey() {
    std::random_device random;
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) key_ += kHex[random() % 16];
    std::string pattern = (std::filesystem::temp_directory_path() / "vt-partner-XXXXXX").string();
    if (mkdtemp(pattern.data())) dir_ = pattern;
    file_ = (dir_ / "partner_key").string();
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      const std::string line = key_ + "\n";
      [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
      ::close(fd);
    }
  }

  std::string key_;
  std::filesystem::path dir_;
  std::string file_;
};

}  // namespace kit::net::testing
