#pragma once
// A session manager with a real connection against the stand-in gateway on
// loopback, on the virtual clock: start(), signedIn(), settle() and the
// journal waits the session's gateway tests share.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "kit/net/Reachability.h"
#include "messaging/api/KWAnalytics.h"
#include "messaging/session/KWSessionManager.h"
#include "messaging/session/tests/RecordingDelegate.h"
#include "messaging/transport/CoreHelper.h"
#include "messaging/transport/KWCoreManager.h"
#include "messaging/transport/KWHttpConnection.h"
#include "messaging/transport/tests/GatewayFixture.h"

namespace messaging::session::testing {

using kit::net::ReachabilityStatus;
using transport::testing::GatewayKeys;
using transport::testing::GatewayStandIn;

class SessionFixture : public transport::testing::GatewayFixture {
 protected:
  void SetUp() override {
    GatewayFixture::SetUp();
    transport::KWCoreManager::purgeSharedInstance();
    transport::HostsManager::purgeSharedInstance();
    transport::KWCoreManager::sharedInstance()->update([](transport::KWCoreFields& f) { f.netState = "WWAN"; });
    monitor_ = std::make_shared<kit::net::ManualReachabilityMonitor>(ReachabilityStatus::ReachableViaWWAN);
  }
  // Made by each test once the delegate's hooks are in place.
  void start() {
    queue_ = std::make_unique<transport::SerialQueue>("syncHttpConnection");
    callbackQueue_ = std::make_unique<transport::SerialQueue>("synccallbackqueue");
    KWSessionServices services;
    services.delegate = delegate_;
    services.innerAnalysis = analytics_;
    services.logvex = analytics_;
    services.reachability = monitor_;
    services.telling = telling_;
    session_ = std::make_unique<KWSessionManager>(cachePath_, *queue_, *callbackQueue_, services);
    connection_ = std::make_unique<transport::KWHttpConnection>(*session_, *queue_);
    session_->setClient(connection_.get());
  }
  void TearDown() override {
    if (session_) session_->setClient(nullptr);
    connection_.reset();
    session_.reset();
    callbackQueue_.reset();
    queue_.reset();
    GatewayFixture::TearDown();
  }
  void signedIn() {
    connection_->startWithUsername(GatewayStandIn::kUser, GatewayStandIn::kPassword, true, 10);
    ASSERT_TRUE(delegate_->waitFor("auth:ok")) << dump();
    // The sign-in ends with an unread query that the socket's thread writes
    // when it gets to it: until the gateway has answered it, records a test
    // adds next could be counted in its answer and start syncs of their own.
    ASSERT_TRUE(waitFor([&] { return unreadQueryAfterLastHandshake(); })) << dump();
  }
  // Lets the connection queue and the gateway catch up with what is already due
  // (a frame the socket's thread has not written yet may still be on its way).
  void settle() {
    for (int i = 0; i < 3; ++i) queue_->sync([] {});
    gateway_->control(R"({"command": "state"})");
    for (int i = 0; i < 3; ++i) queue_->sync([] {});
  }
  bool waitJournal(const std::string& event, size_t atLeast) {
    return waitFor([&] { return gateway_->journalCount(event) >= atLeast; });
  }
  // Waits until the stalled gateway holds a frame of this packet kind (its
  // sort and uri in hex) and, for a sync, of this folder carrying a change of
  // the client's: the frame a test sent, not one the client sent on its own
  // (the sync that follows an answered message may be held first).
  bool waitStalledFrame(int64_t sort, const std::string& uri, const std::string& syncFolder = "") {
    return waitFor([&] {
      for (const auto& f : gateway_->journal("stalled_frame"))
        if (f["sort"].intOr(-1) == sort && f["uri"].textOr("?") == uri &&
            (syncFolder.empty() || (f["folder"].textOr("") == syncFolder && f["clientChanges"].intOr(0) > 0)))
          return true;
      return false;
    });
  }
  bool unreadQueryAfterLastHandshake() const {
    bool seen = false;
    for (const auto& e : gateway_->journal()) {
      const std::string event = e["event"].textOr("");
      if (event == "handshake") seen = false;
      if (event == "packet" && e["sort"].intOr(0) == 257 && e["uri"].textOr("") == "05") seen = true;
    }
    return seen;
  }
  size_t recordsDelivered() const { return delegate_->countPrefix("msg:") + delegate_->countPrefix("groupMsg:"); }
  std::string dump() const { return delegate_->dump() + gateway_->journalText(); }
  // Sync requests the gateway answered, per folder.
  std::map<std::string, size_t> syncsPerFolder() const {
    std::map<std::string, size_t> out;
    for (const auto& s : gateway_->journal("sync")) ++out[s["folder"].textOr("")];
    return out;
  }
  void addRecords(const std::string& folder, int count) {
    gateway_->control(R"({"command": "add_records", "folder": ")" + folder + R"(", "count": )" +
                      std::to_string(count) + "}");
  }

  std::shared_ptr<kit::net::ManualReachabilityMonitor> monitor_;
  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
  std::shared_ptr<api::RecordingAnalytics> analytics_ = std::make_shared<api::RecordingAnalytics>();
  std::string cachePath_ = "cache";  // set before start() by tests that write files
  std::function<bool()> telling_;    // whether the host still listens (the facade's gate); none: always
  std::unique_ptr<transport::SerialQueue> queue_;
  std::unique_ptr<transport::SerialQueue> callbackQueue_;  // the session's callbacks
  std::unique_ptr<KWSessionManager> session_;
  std::unique_ptr<transport::KWHttpConnection> connection_;
};

// A session signed in before each test starts.
class SignedInSession : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    start();
    signedIn();
    settle();
  }
};

}  // namespace messaging::session::testing
