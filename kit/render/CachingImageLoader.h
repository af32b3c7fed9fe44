#pragma once
// CachingImageLoader: the image loader behind kit::ui's interface.
//
// A load looks in memory (Pictures, by address), then on disk (one file per
// address under the folder given, named by the address's MD5), then downloads
// through kit::net::HttpSession. Decoding (PNG, JPEG, GIF's first frame) and
// disk reads and writes run on the loader's own worker thread; every
// completion is posted to the main run loop, never called from inside
// loadImage(). Loads of one address while it is on its way share the one
// download. An address that failed fails at once on later loads until a load
// passes RetryFailed; RefreshCached skips both caches; CacheMemoryOnly keeps
// the picture off the disk. A picture's size in points is its pixel size, or
// half (a third) of it for addresses naming "@2x" ("@3x") files.
//
// Owned by whoever installs it (ImageLoader::install keeps it shared). When it
// is destroyed, downloads under way still end but their completions are
// dropped with it (a replaced loader answers nobody). Main thread only, except
// its internal worker.
#include <QImage>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kit/net/HttpSession.h"
#include "kit/ui/ImageLoader.h"

namespace kit::render {

class CachingImageLoader : public kit::ui::ImageLoader {
 public:
  // Time a download may take.
  static constexpr std::chrono::milliseconds kDownloadTimeout{30'000};

  // diskFolder: where downloaded pictures are kept (Library/Caches/images by default).
  explicit CachingImageLoader(std::filesystem::path diskFolder = {});
  ~CachingImageLoader() override;

  void loadImage(const std::string& url, kit::ui::ImageLoadOptions options, Completion completion) override;

  const std::filesystem::path& diskFolder() const { return folder_; }
  // The file an address is kept in on disk.
  std::filesystem::path diskPath(const std::string& url) const;
  // Forgets failed addresses and removes the disk cache (memory stays).
  void clearDisk();

  // Installs a new loader as the view tree's image loader and returns it.
  static std::shared_ptr<CachingImageLoader> install(std::filesystem::path diskFolder = {});

 private:
  // Main-thread state shared with work in flight (kept alive by it).
  struct State {
    std::map<std::string, std::vector<Completion>> waiting;  // by address
    std::set<std::string> failed;
  };
  // A small queue of jobs run in order on one thread.
  class Worker {
   public:
    Worker();
    ~Worker();
    void post(std::function<void()> job);

   private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
  };

  void download(const std::string& url, kit::ui::ImageLoadOptions options);
  static void finish(const std::shared_ptr<State>& state, const std::string& url, std::shared_ptr<QImage> pixels);

  std::filesystem::path folder_;
  std::shared_ptr<State> state_;
  std::shared_ptr<Worker> worker_;
  kit::net::HttpSession session_;
};

}  // namespace kit::render
