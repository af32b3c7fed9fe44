/*
 * Serves pictures by web address, moving each load between the main thread, a worker and the
 * network thread. loadImage() registers the completion and queues a disk read on the worker; a
 * miss returns to the main loop, which starts download(), and the bytes received go to the worker
 * for decoding. Both paths end in finish() on the main loop, which records the outcome and answers
 * the waiting completions. State has no lock because only the main thread touches it; work in
 * flight holds it weakly and drops its result once the loader is gone.
 */
#include "kit/render/CachingImageLoader.h"

#include <QByteArray>
#include <QImage>

#include "kit/crypto/Crypto.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/render/Pictures.h"

namespace kit::render {

using kit::ui::Image;
using kit::ui::ImageLoadOptions;
using kit::ui::hasOption;

namespace {

double scaleOf(const std::string& url) {
  if (url.find("@3x.") != std::string::npos) return 3;
  if (url.find("@2x.") != std::string::npos) return 2;
  return 1;
}

// The Image is given no pixels, only size, scale and address: 300 by 150 pixels at scale 2 make
// 150 by 75 points.
std::shared_ptr<Image> imageFor(const std::string& url, const QImage& pixels) {
  double s = scaleOf(url);
  auto img = std::make_shared<Image>(std::string(), kit::ui::Size{pixels.width() / s, pixels.height() / s}, s);
  img->sourceURL = url;
  return img;
}

// Decoded pixels, or null when the bytes are no picture Qt can read.
std::shared_ptr<QImage> decode(const std::string& bytes) {
  // fromRawData() does not copy, so the bytes must outlive the decoding, which ends within this
  // call.
  QImage img = QImage::fromData(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (img.isNull()) return nullptr;
  return std::make_shared<QImage>(img.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

bool isWebAddress(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

}  // namespace

CachingImageLoader::Worker::Worker() : thread_([this] {
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping with nothing left
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    // Jobs run unlocked, so post() never waits for a slow decode or disk read.
    lock.unlock();
    job();
    lock.lock();
  }
}) {}

CachingImageLoader::Worker::~Worker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();  // the last job held the last reference
  else
    thread_.join();
}

void CachingImageLoader::Worker::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_one();
}

CachingImageLoader::CachingImageLoader(std::filesystem::path diskFolder)
    : folder_(diskFolder.empty() ? kit::Paths::caches() / "images" : std::move(diskFolder)),
      state_(std::make_shared<State>()),
      worker_(std::make_shared<Worker>()),
      session_(kit::net::SessionConfig{{}, kDownloadTimeout, {}, true, [](std::function<void()> fn) { fn(); }}) {}

CachingImageLoader::~CachingImageLoader() = default;

std::shared_ptr<CachingImageLoader> CachingImageLoader::install(std::filesystem::path diskFolder) {
  auto loader = std::make_shared<CachingImageLoader>(std::move(diskFolder));
  kit::ui::ImageLoader::install(loader);
  return loader;
}

// The hash gives a name of fixed length without slashes, whatever the address contains.
std::filesystem::path CachingImageLoader::diskPath(const std::string& url) const {
  return folder_ / kit::crypto::md5Hex(std::string_view(url));
}

void CachingImageLoader::clearDisk() {
  state_->failed.clear();
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

void CachingImageLoader::finish(const std::shared_ptr<State>& state, const std::string& url,
                                std::shared_ptr<QImage> pixels) {
  std::shared_ptr<Image> image;
  if (pixels) {
    Pictures::shared().remember(url, *pixels);
    state->failed.erase(url);
    image = imageFor(url, *pixels);
  } else {
    state->failed.insert(url);
  }
  // The list is taken out and its entry erased before any completion runs, so a completion that
  // loads the same address again starts a new load instead of joining this finished one.
  auto waiters = std::move(state->waiting[url]);
  state->waiting.erase(url);
  for (auto& c : waiters)
    if (c) c(image, url);
}

void CachingImageLoader::loadImage(const std::string& url, ImageLoadOptions options, Completion completion) {
  auto& main = kit::RunLoop::main();
  bool retry = hasOption(options, ImageLoadOptions::RetryFailed);
  bool refresh = hasOption(options, ImageLoadOptions::RefreshCached);
  if (!isWebAddress(url) || (!retry && state_->failed.count(url))) {
    main.post([completion, url] {
      if (completion) completion(nullptr, url);
    });
    return;
  }
  if (!refresh) {
    if (const QImage* hit = Pictures::shared().loaded(url)) {
      auto image = imageFor(url, *hit);
      main.post([completion, image, url] {
        if (completion) completion(image, url);
      });
      return;
    }
  }
  // A non-empty list marks a load under way: the first caller makes it 1 and starts the work, a
  // second makes it 2 and only waits, its own options unused.
  auto& waiters = state_->waiting[url];
  waiters.push_back(std::move(completion));
  if (waiters.size() > 1) return;  // joins the load under way

  if (refresh) {
    download(url, options);
    return;
  }
  // The disk first (on the worker), then the network.
  std::weak_ptr<State> weak = state_;
  auto file = diskPath(url);
  // A plain pointer, used only on the main loop after the state could be locked, which shows that
  // the loader still exists.
  auto self = this;
  worker_->post([weak, file, url, options, self] {
    auto bytes = kit::readFile(file);
    // A missing file and one that does not decode both give null here, and so lead to a download.
    std::shared_ptr<QImage> pixels = bytes ? decode(*bytes) : nullptr;
    kit::RunLoop::main().post([weak, url, options, pixels, self] {
      auto state = weak.lock();
      if (!state) return;  // the loader is gone; its waiters went with it
      if (pixels)
        finish(state, url, pixels);
      else
        self->download(url, options);
    });
  });
}

void CachingImageLoader::download(const std::string& url, ImageLoadOptions options) {
  std::weak_ptr<State> weak = state_;
  std::weak_ptr<Worker> worker = worker_;
  // An empty path tells the job below to write nothing.
  auto file = hasOption(options, ImageLoadOptions::CacheMemoryOnly) ? std::filesystem::path() : diskPath(url);
  auto folder = folder_;
  session_.get(url, {}, [weak, worker, url, file, folder](const kit::net::HttpResult& result) {
    // On the network thread: hand the bytes to the worker for decoding.
    auto decodeAndFinish = [weak, url, file, folder, result] {
      std::shared_ptr<QImage> pixels = result.ok() ? decode(result.response.body) : nullptr;
      // Only bytes that decoded are stored, so an error page never becomes a cached picture; a
      // failed write still leaves the picture for the waiters.
      if (pixels && !file.empty() && kit::Paths::ensureFolder(folder).ok())
        (void)kit::writeFileAtomically(file, result.response.body);
      kit::RunLoop::main().post([weak, url, pixels] {
        if (auto state = weak.lock()) finish(state, url, pixels);
      });
    };
    if (auto w = worker.lock())
      w->post(std::move(decodeAndFinish));
    else
      decodeAndFinish();
  });
}

}  // namespace kit::render
