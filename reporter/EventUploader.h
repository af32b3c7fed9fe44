#pragma once
// EventUploader: sends a batch of usage events to the analytics server and
// keeps it until the server has answered.
//
// Two states: idle, or uploading one batch. begin() takes the batch (idle to
// uploading); finish() reads the reply (uploading to idle) and says whether
// the server accepted it: only a reply body of exactly "200" does. The store
// keeps the batch in flight and ends or puts it back by what finish() says.
// There is never more than one batch in flight. The uploader has no lock of its own:
// TRReporter calls begin(), finish() and the queries under the reporter's lock,
// and send() without it (the batch in flight is immutable and shared with the
// request being built). Replies are delivered on the reply queue given at
// creation.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Dispatch.h"
#include "kit/net/Http.h"
#include "reporter/EventStore.h"

namespace reporter {

class EventUploader {
 public:
  enum class State { Idle, Uploading };

  static inline const std::string kUploadPath = "/bi";
  static inline const std::string kAcceptedReply = "200";
  static constexpr std::chrono::seconds kRequestTimeout{20};

  using Batch = std::shared_ptr<const EventMap>;
  using ReplyHandler = std::function<void(const kit::net::HttpResult&)>;

  // replyQueue (not owned) must outlive every reply of every upload.
  explicit EventUploader(kit::DispatchQueue& replyQueue) : replyQueue_(&replyQueue) {}

  State state() const { return state_; }
  bool isUploading() const { return state_ == State::Uploading; }

  // Idle to uploading with `batch`; returns the batch for send().
  Batch begin(EventMap batch);
  // Posts the batch as pretty-printed JSON to host + "/bi"; onReply runs on
  // the reply queue. The HTTP status is not consulted: only the body decides.
  void send(const Batch& batch, const std::string& host, ReplyHandler onReply) const;

  struct Outcome {
    bool accepted = false;
    std::string replyText;  // the body, "(null)" when none came
  };
  // Uploading to idle: what the reply means for the batch in flight.
  Outcome finish(const kit::net::HttpResult& result);

 private:
  State state_ = State::Idle;
  kit::DispatchQueue* replyQueue_;  // owned by the reporter's creator; outlives us
};

}  // namespace reporter
