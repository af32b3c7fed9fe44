/*
 * Turns a batch into one POST and its reply into a verdict: begin() wraps the records as shared
 * immutable data, send() serialises them without touching the state, and finish() returns to idle
 * whatever the reply was.
 */
#include "reporter/EventUploader.h"

#include "kit/net/HttpSession.h"

namespace reporter {

EventUploader::Batch EventUploader::begin(EventMap batch) {
  state_ = State::Uploading;
  return std::make_shared<const EventMap>(std::move(batch));
}

void EventUploader::send(const Batch& batch, const std::string& host, ReplyHandler onReply) const {
  kit::net::HttpRequest request;
  request.method = kit::net::Method::Post;
  request.url = host + kUploadPath;
  request.timeout = kRequestTimeout;
  request.body = EventStore::json(*batch, true);
  request.validateStatus = false;
  // Copied out so that the delivery callback holds the queue and not this uploader.
  kit::DispatchQueue* queue = replyQueue_;
  kit::net::HttpSession session({.deliver = [queue](std::function<void()> fn) { queue->async(std::move(fn)); }});
  session.send(std::move(request), std::move(onReply));
}

EventUploader::Outcome EventUploader::finish(const kit::net::HttpResult& result) {
  Outcome outcome;
  const std::string& body = result.response.body;
  // A failed request keeps its body text if it has one; "(null)" stands only for failure with an
  // empty body.
  outcome.replyText = result.ok() || !body.empty() ? body : std::string("(null)");
  outcome.accepted = result.ok() && body == kAcceptedReply;
  state_ = State::Idle;
  return outcome;
}

}  // namespace reporter
