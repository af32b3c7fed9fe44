#pragma once
// ImageLoader: the interface of the asynchronous image loader (memory and disk
// cache behind it) that image views and buttons load addresses through.
//
// A load calls its completion on the main run loop with the picture or with a
// failure. An address that failed once fails at once on later loads unless the
// caller passes RetryFailed. The installed loader is process-wide; the rendering
// layer installs the real one. The default RecordingImageLoader keeps every
// request pending until a test completes or fails it. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kit/ui/Image.h"

namespace kit::ui {

enum class ImageLoadOptions : uint32_t {
  None = 0,
  RetryFailed = 1u << 0,
  LowPriority = 1u << 1,
  CacheMemoryOnly = 1u << 2,
  RefreshCached = 1u << 3,
};
constexpr ImageLoadOptions operator|(ImageLoadOptions a, ImageLoadOptions b) {
  return static_cast<ImageLoadOptions>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool hasOption(ImageLoadOptions set, ImageLoadOptions o) {
  return (static_cast<uint32_t>(set) & static_cast<uint32_t>(o)) != 0;
}

class ImageLoader {
 public:
  // image is null on failure.
  using Completion = std::function<void(std::shared_ptr<Image> image, const std::string& url)>;
  virtual ~ImageLoader() = default;

  virtual void loadImage(const std::string& url, ImageLoadOptions options, Completion completion) = 0;

  static ImageLoader& shared();
  // nullptr restores a fresh RecordingImageLoader.
  static void install(std::shared_ptr<ImageLoader> loader);
};

// Keeps requests until complete() or fail() is called; remembers failed
// addresses like a real loader does.
class RecordingImageLoader : public ImageLoader {
 public:
  struct Request {
    std::string url;
    ImageLoadOptions options;
    Completion completion;
  };

  void loadImage(const std::string& url, ImageLoadOptions options, Completion completion) override;

  const std::vector<Request>& pending() const { return pending_; }
  // Every address asked for, in order (failed-at-once ones included).
  const std::vector<std::string>& history() const { return history_; }
  // Completes the pending requests of url with a picture (size given or 1 x 1).
  size_t complete(const std::string& url, Size size = {1, 1});
  // Fails the pending requests of url; later loads of it fail at once.
  size_t fail(const std::string& url);

 private:
  // Takes the pending requests for url out of the queue, in the order asked.
  std::vector<Request> takePending(const std::string& url);

  std::vector<Request> pending_;
  std::vector<std::string> history_;
  std::set<std::string> failed_;
};

}  // namespace kit::ui
