/*
 * Holds the process-wide loader and a recording one that queues requests by address until complete
 * or fail answers them. Both take the matching requests out of the queue and update the failed set
 * before running completions, so a completion may start a new load.
 */
#include "kit/ui/ImageLoader.h"

#include "kit/foundation/RunLoop.h"

namespace kit::ui {

namespace {
std::shared_ptr<ImageLoader>& installedLoader() {
  static std::shared_ptr<ImageLoader> loader = std::make_shared<RecordingImageLoader>();
  return loader;
}
}  // namespace

ImageLoader& ImageLoader::shared() { return *installedLoader(); }

void ImageLoader::install(std::shared_ptr<ImageLoader> loader) {
  installedLoader() = loader ? std::move(loader) : std::make_shared<RecordingImageLoader>();
}

void RecordingImageLoader::loadImage(const std::string& url, ImageLoadOptions options, Completion completion) {
  history_.push_back(url);
  if (failed_.count(url) && !hasOption(options, ImageLoadOptions::RetryFailed)) {
    // Answered through the run loop instead of a direct call. The request does not enter pending_,
    // so complete and fail do not count it.
    RunLoop::main().post([completion, url] {
      if (completion) completion(nullptr, url);
    });
    return;
  }
  pending_.push_back({url, options, std::move(completion)});
}

std::vector<RecordingImageLoader::Request> RecordingImageLoader::takePending(const std::string& url) {
  std::vector<Request> taken;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->url == url) {
      taken.push_back(std::move(*it));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

size_t RecordingImageLoader::complete(const std::string& url, Size size) {
  std::vector<Request> done = takePending(url);
  failed_.erase(url);
  for (auto& r : done) {
    auto image = Image::withSize(size, url);
    image->sourceURL = url;
    if (r.completion) r.completion(image, url);
  }
  return done.size();
}

size_t RecordingImageLoader::fail(const std::string& url) {
  std::vector<Request> done = takePending(url);
  // Remembered even when nothing was pending. A completion that asks again without RetryFailed
  // takes the fail-at-once path.
  failed_.insert(url);
  for (auto& r : done)
    if (r.completion) r.completion(nullptr, url);
  return done.size();
}

}  // namespace kit::ui
