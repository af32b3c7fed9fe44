#include "platform/client/cms/tests/CmsClientFixture.h"

#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/RecordingBodies.h"
#include "platform/client/core/bodies/ServerInfoBodies.h"
#include "platform/protocol/framework/Base64.h"
#include "platform/protocol/framework/MessageHelper.h"

namespace VPSdk::cms_test {

// The rows are static because EventLog keeps only a reference to them. Their order matters: a row
// matches by dynamic_cast, which also accepts derived bodies, so the row of a derived body has to
// stand before that of its base. Several rows pack two or three numbers into the one value by
// decimal places, which a test can take apart only while the lower numbers stay within their
// places.
const std::vector<Describer>& CmsDescribers() {
  static const std::vector<Describer> rows = {
    Describe<GetExternalStreamUrlMsg>([](const GetExternalStreamUrlMsg& b, Event& e) { e.text = b.m_url; }),
    Describe<OptionPlaybackMsg>([](const OptionPlaybackMsg& b, Event& e) { e.text = b.m_range; }),
    Describe<DataOverMsg>([](const DataOverMsg& b, Event& e) { e.value = b.m_sessionId; }),
    Describe<StopBroadcastMsg>([](const StopBroadcastMsg& b, Event& e) { e.text = b.m_text; }),
    Describe<SSExpctionMsg>([](const SSExpctionMsg& b, Event& e) {
      e.value = b.m_sessionId;
      e.text = b.m_cameraId;
    }),
    Describe<LockVideoNotifyMsg>([](const LockVideoNotifyMsg& b, Event& e) {
      e.value = b.m_opratorType;
      e.text = b.m_cameraId;
    }),
    Describe<UserStateNotifyMsg>([](const UserStateNotifyMsg& b, Event& e) {
      // User 12 in state 1 gives 121.
      e.value = b.m_userId * 10 + b.m_state;
    }),
    Describe<VSSTGroupChangedMsg>([](const VSSTGroupChangedMsg& b, Event& e) {
      e.value = b.m_changeType;
      e.text = b.m_text;
      // Records: their count and the first text of each (organisations, then persons).
      if (b.m_recordCount > 0) e.text = std::to_string(b.m_recordCount);
      // With records present the text starts with their count instead of m_text, so two records
      // 001 and 002 read 2|001|002. Going through c_str() ends each record at its first NUL.
      for (const auto* list : {&b.m_records1, &b.m_records3}) {
        for (const std::string& r : *list) e.text += "|" + std::string(r.c_str());
      }
    }),
    Describe<ParkingLotChangeMsg>([](const ParkingLotChangeMsg& b, Event& e) {
      e.value = b.m_changeType;
      e.text = b.m_text;
    }),
    Describe<DevStatusNotifyMsg>([](const DevStatusNotifyMsg& b, Event& e) {
      e.value = b.m_status;
      e.text = b.m_deviceId;
    }),
    Describe<LoginMsg>([](const LoginMsg& b, Event& e) {
      e.value = b.m_userId;
    }),
    Describe<OrgChangeMsg>([](const OrgChangeMsg& b, Event& e) {
      // Change type 2 with three rights gives 203. The cast makes the size signed before it is
      // added.
      e.value = b.m_changeType * 100 + static_cast<int64_t>(b.m_rights.size());
      for (const auto& [channel, right] : b.m_rights) e.text += channel + "=" + right + ";";
    }),
    Describe<GetServerInfoMsg>([](const GetServerInfoMsg& b, Event& e) {
      e.text = b.m_answer;
    }),
    Describe<MCaliInfoChangeMsg>([](const MCaliInfoChangeMsg& b, Event& e) {
      e.text = b.m_fileName;
    }),
    Describe<HDPlatformFlowMsg>([](const HDPlatformFlowMsg& b, Event& e) {
      // The leading std::string makes the whole chain of + join text, even where the fields are
      // plain character arrays.
      e.text = std::string(b.m_platformName) + "|" + b.m_totalBandwidth + "|" + b.m_usedBandwidth + "|" +
               b.m_totalWays + "|" + b.m_resultFlag;
    }),
    Describe<IssueInfoMsg>([](const IssueInfoMsg& b, Event& e) {
      e.value = b.m_count;
      // The first record and the last one are sampled; with a count of 1 both texts come from the
      // same record. Without the check a count of 0 would index at -1.
      if (b.m_count > 0) e.text = std::string(b.m_issues[0].statName) + "|" + b.m_issues[b.m_count - 1].allowJob;
    }),
    Describe<ShareVideoNotifyMsg>([](const ShareVideoNotifyMsg& b, Event& e) {
      // Two videos from sender 7 give 2007.
      e.value = b.m_videoCount * 1000 + b.m_senderId;
      e.text = std::string(b.m_message) + "|" + b.m_senderName;
      for (const ShareVideoRecord& v : b.m_videos) {
        e.text += "|" + std::string(v.id) + ":" + std::to_string(v.type) + ":" + std::to_string(v.subStream) + ":" +
                  std::to_string(v.mobile) + ":" + std::to_string(v.planId) + ":" + std::to_string(v.playbackTime);
      }
    }),
    Describe<CustomerInfoMsgEx>([](const CustomerInfoMsgEx& b, Event& e) { e.text = b.m_reply1; }),
    Describe<ToCUMsg>([](const ToCUMsg& b, Event& e) {
      // Direction 1 with reply id 5 gives 1005; the text reads as the first two texts, an arrow,
      // the third, then each entry as key=value.
      e.value = b.m_direction * 1000 + b.m_replyId;
      e.text = std::string(b.m_texts[0]) + " " + b.m_texts[1] + "->" + b.m_texts[2];
      for (int32_t i = 0; i < b.m_entryCount; ++i) e.text += std::string(" ") + b.m_entries[i].first + "=" + b.m_entries[i].second;
    }),
    Describe<NotifyNewsMsg>([](const NotifyNewsMsg& b, Event& e) {
      // Change type 1 with two ids, 3 and 4, gives the value 102 and the text 3;4; with a
      // semicolon after each id.
      e.value = b.m_changeType * 100 + b.m_count;
      for (int32_t id : b.m_domainIds) e.text += std::to_string(id) + ";";
    }),
    Describe<DeviceRecordUploadResultMsg>([](const DeviceRecordUploadResultMsg& b, Event& e) {
      e.value = b.m_value;
      e.text = std::string(b.m_channelId.c_str()) + "|" + std::to_string(b.m_startTime) + "|" +
               std::to_string(b.m_endTime) + "|" + std::to_string(b.m_result1) + "|" + std::to_string(b.m_result2);
    }),
    // After the news notice, which is one of these too.
    Describe<NotifyAllDomainInfoMsg>([](const NotifyAllDomainInfoMsg& b, Event& e) {
      e.value = b.m_changeType * 100 + b.m_count;
      for (int32_t id : b.m_domainIds) e.text += std::to_string(id) + ";";
    }),
    Describe<NotifyDomainStatusMsg>([](const NotifyDomainStatusMsg& b, Event& e) {
      e.value = b.m_domainId * 10 + b.m_status;
      e.text = b.m_domainName;
    }),
    Describe<ServerStatusNotifyMsg>([](const ServerStatusNotifyMsg& b, Event& e) {
      e.text = std::string(b.m_domainId) + " " + b.m_platformVersion + " " + std::to_string(b.m_platformStatus) + ":";
      for (const ServerStatusRecord& r : b.m_servers) {
        e.text += " " + std::to_string(r.serverType) + "/" + r.serverCode + "/" + std::to_string(r.status);
      }
    }),
    Describe<CustomerInfoNotifyMsg>([](const CustomerInfoNotifyMsg& b, Event& e) {
      e.text = b.m_customerId;
    }),
    Describe<ServiceTimeOutNotifyMsg>([](const ServiceTimeOutNotifyMsg& b, Event& e) {
      // The first two values share the number, so 3 and 1 give 31; the third goes to the end of
      // the text.
      e.value = b.m_values[0] * 10 + b.m_values[1];
      e.text = std::string(b.m_msg1) + "|" + b.m_msg2 + "|" + std::to_string(b.m_values[2]);
    }),
    Describe<GetAlarmReDealTimeMsg>([](const GetAlarmReDealTimeMsg& b, Event& e) {
      e.value = b.m_reDealTime;
    }),
    Describe<NotifyLockTvwallMsg>([](const NotifyLockTvwallMsg& b, Event& e) {
      // Wall 5, lock status 1 and client 3 give 513. A client id of 10 or more would carry into
      // the lock digit.
      e.value = b.m_tvWallId * 100 + b.m_lockStatus * 10 + b.m_clientId;
      e.text = b.m_clientName;
    }),
    Describe<DevAutoCheckInfoMsg>([](const DevAutoCheckInfoMsg& b, Event& e) {
      e.text = std::string(b.m_deviceId) + "|" + b.m_checkInfo;
    }),
    Describe<NotifyOrgTreeMsg>([](const NotifyOrgTreeMsg& b, Event& e) {
      e.value = b.m_changeType * 100 + b.m_length;
      for (int32_t i = 0; i < b.m_length; ++i) e.text += std::string(b.EntryAt(i)) + ";";
    }),
    Describe<LinkResNotifyMsg>([](const LinkResNotifyMsg& b, Event& e) {
      e.value = b.m_kind;
      e.text = b.m_text;
    }),
    Describe<CMSAlarmNotifyMsg>([](const CMSAlarmNotifyMsg& b, Event& e) {
      e.value = b.m_notifyKind;
      e.text = std::to_string(b.m_param1) + "|" + std::to_string(b.m_param2) + "|" + std::to_string(b.m_number) +
               "|" + b.m_notifyText;
    }),
    Describe<SocialAlarmMsg>([](const SocialAlarmMsg& b, Event& e) {
      e.value = b.m_alarmStatus;
      // Parts that are missing stay empty between their bars, so each field keeps its position in
      // the text. The empty() checks are needed because indexing or calling back() on an empty
      // vector is undefined.
      e.text = b.m_receiptAlarmId + "|" + b.m_domainId + "|" + b.m_alarmType + "|" + b.m_reportTel + "|" +
               std::to_string(b.m_callPoliceClass) + "|" + (b.m_hasVideo ? "video" : "") + "|" +
               std::to_string(b.m_pictures.size()) + "|" + (b.m_videos.empty() ? "" : b.m_videos[0].endTime) +
               "|" + (b.m_videoDevices.empty() ? "" : b.m_videoDevices.back());
    }),
    Describe<TvWallProjRunInfoMsg>([](const TvWallProjRunInfoMsg& b, Event& e) {
      e.value = b.m_count;
      // Value still carries the count when the list is empty; only the text, taken from the first
      // record, is left out.
      if (!b.m_records.empty()) {
        e.text = std::to_string(b.m_records[0].tvWallId) + "|" + b.m_records[0].projName + "|" +
                 b.m_records[0].taskId;
      }
    }),
    Describe<ManageBroadcastNotifyMsg>([](const ManageBroadcastNotifyMsg& b, Event& e) {
      e.value = b.m_caseNum * 10 + b.m_status;
      e.text = std::string(b.m_caseCode) + "|" + b.m_judge;
    }),
    Describe<AlarmTypeTextMsg>([](const AlarmTypeTextMsg& b, Event& e) {
      e.value = b.m_typeTextLength;
      e.text = b.m_typeText.c_str();
    }),
    Describe<GeneralJsonTransportMsg>([](const GeneralJsonTransportMsg& b, Event& e) {
      // The body is const here, so looking up a missing member yields a null value instead of
      // adding one. Null reads as 0 and as empty text, which means a reply without a result still
      // gives an event.
      e.value = b.m_jsonResp["result"]["a"].asInt();
      e.text = b.m_jsonResp["method"].asString();
    }),
  };
  return rows;
}

std::string OptionPush(const std::string& name, const std::vector<std::pair<std::string, std::string>>& params) {
  cfl::OptionCommand command;
  command.setCommand(name);
  for (const auto& [key, value] : params) command.setParam(key.c_str(), value.c_str());
  // toXml reports through length how much of the buffer it filled, and only that part is encoded.
  // Base64 keeps the XML free of spaces and line breaks, which matters because a control command
  // is a single line.
  std::vector<char> xml(65536);
  int length = 0;
  command.toXml(xml.data(), static_cast<int>(xml.size()), &length);
  return "pushb64 cuOption " + cfl::base64Encode(xml.data(), static_cast<size_t>(length));
}

// ---- CmsClientTest ----------------------------------------------------------------

void CmsClientTest::TearDown() {
  // The entity is missing when Start stopped early. It goes first because its callback module
  // holds a pointer to this fixture's log and its timers run on the virtual clock, so both must
  // still exist while it shuts down.
  if (entity_) {
    entity_->UnInit();
    entity_.reset();
  }
  scope_.reset();
  config_ = PlatformConfig();
}

void CmsClientTest::Start(std::vector<std::string> args) {
  // The test user goes after the caller's arguments, so that the credentials used by Login are
  // known to the server.
  args.insert(args.end(), {"--user", kUser, "--password", kPassword});
  server_ = std::make_unique<::cms_test::CmsStandIn>(args);
  ASSERT_TRUE(server_->started());
  // The virtual clock has to be in place before the entity is created, so that timers set during
  // Init already run on it.
  scope_ = std::make_unique<dsl::ScopedClock>(&clock_);
  entity_ = std::make_unique<VPSDKEntityImpl>(config_);
  ASSERT_EQ(0, entity_->Init());
  general_ = dynamic_cast<VPSDKGeneral*>(entity_->GetInterface(VPSDK_INTERFACE_GENERAL));
  ASSERT_NE(nullptr, general_);
  // Registration comes before a test can make its first request, so early answers are logged too.
  // An interface left out of this list would have its deliveries missing from the log, and waits
  // for them would run into the time-out.
  ListenTo(entity_.get(), {VPSDK_INTERFACE_GENERAL, VPSDK_INTERFACE_REAL, VPSDK_INTERFACE_PTZ, VPSDK_INTERFACE_PLAYBACK,
                           VPSDK_INTERFACE_TALK, VPSDK_INTERFACE_ALARM, VPSDK_INTERFACE_TVWALL, VPSDK_INTERFACE_EXTRA_M,
                           VPSDK_INTERFACE_PEC, VPSDK_INTERFACE_PRISON, VPSDK_INTERFACE_EXTRA_A,
                           VPSDK_INTERFACE_ALARM_BUSINESS, VPSDK_INTERFACE_SERVER_INFO});
}

// ---- EventLog --------------------------------------------------------------------

void EventLog::ListenTo(VPSDKEntityImpl* entity, const std::vector<int32_t>& interfaces) {
  // The log itself is passed as the user pointer, which is how the static OnCallback finds its way
  // back to the object.
  for (int32_t number : interfaces) entity->GetMsgCallbackModule()->AddCallbackInfo(number, &EventLog::OnCallback, this);
}

int32_t EventLog::OnCallback(int32_t, VPSDKCBMessage* body, void* user) {
  auto* self = static_cast<EventLog*>(user);
  // Value and text start out as 0 and empty, so a body that no row describes is still logged with
  // its command, kind, sequence and result.
  Event e{body->m_cmd, body->m_msgKind, body->m_sequence, body->m_retVal, 0, {}};
  for (const Describer& describe : self->describers_) {
    if (describe(body, e)) break;
  }
  // The describers have run by now, so the lock covers only the append and the wake-up. Waiters
  // are all woken because each may be looking for a different event.
  std::lock_guard<std::mutex> lock(self->mutex_);
  self->events_.push_back(e);
  self->cv_.notify_all();
  return 0;
}

std::optional<Event> EventLog::WaitEvent(const std::function<bool(const Event&)>& pred) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::optional<Event> found;
  // The whole log is searched on each wake-up and once before waiting, so an event that came
  // before the call counts as well; call ClearEvents first when only new ones should. pred runs
  // with mutex_ held and must not call back into the log, which would lock it twice.
  cv_.wait_for(lock, kGuard, [&] {
    for (const Event& e : events_) {
      if (pred(e)) {
        // Copied under the lock, since a later push_back may move the stored events.
        found = e;
        return true;
      }
    }
    return false;
  });
  return found;
}

bool EventLog::WaitCount(const std::function<bool(const Event&)>& pred, size_t n) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts from the start of the log, so earlier matches are included and n = 0 succeeds at once.
  return cv_.wait_for(lock, kGuard, [&] {
    size_t count = 0;
    for (const Event& e : events_) count += pred(e) ? 1 : 0;
    return count >= n;
  });
}

size_t EventLog::CountEvents(const std::function<bool(const Event&)>& pred) {
  // Takes no lock of its own, because EventsWhere locks the mutex and it cannot be locked twice by
  // one thread.
  return EventsWhere(pred).size();
}

std::vector<Event> EventLog::EventsWhere(const std::function<bool(const Event&)>& pred) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Event> out;
  for (const Event& e : events_) {
    if (pred(e)) out.push_back(e);
  }
  return out;
}

void EventLog::ClearEvents() {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.clear();
}

// ---- CmsClientTest (answers) --------------------------------------------------------

std::optional<Event> CmsClientTest::Answer(int32_t sequence) {
  // Notices are left out because one may carry the same sequence as a request; Login matches its
  // answer separately for that reason.
  return WaitEvent([sequence](const Event& e) { return e.sequence == sequence && e.kind != VPSDK_MSG_NOTIFY; });
}

std::optional<Event> CmsClientTest::Login() {
  const int32_t seq = general_->Login("127.0.0.1", server_->port(), kUser, kPassword, 1);
  EXPECT_GT(seq, 0);
  return WaitEvent([seq](const Event& e) {
    // Any kind is accepted, and the type may be anywhere in the range of login commands; the
    // sequence ties the event to this request.
    return e.sequence == seq && e.type >= VPSDK_CMD_LOGIN && e.type <= VPSDK_CMD_LOGIN_ENCRYPTED;
  });
}

int32_t CmsClientTest::LoginResult() {
  const std::optional<Event> answer = Login();
  // -99 stands for no answer within the guard, so a test can tell a time-out from the result the
  // server gave.
  return answer ? answer->retVal : -99;
}

bool CmsClientTest::WaitJournalCount(const std::string& operation, size_t n) {
  // At least n lines are enough, so the wait does not miss its mark when more arrive between two
  // polls.
  return server_->waitFor([&] { return server_->linesOf(operation).size() >= n; });
}

void CmsClientTest::ExpectNotice(const NoticeCase& c, bool withoutSequence) {
  SCOPED_TRACE(c.push);
  // Without this an event of the same type from an earlier case would satisfy the wait below. It
  // has to happen before the push, or the new notice itself could be wiped.
  ClearEvents();
  ASSERT_TRUE(server_->command(c.push));
  const std::optional<Event> e = WaitEvent([&](const Event& x) { return x.type == c.type; });
  ASSERT_TRUE(e);
  EXPECT_EQ(VPSDK_MSG_NOTIFY, e->kind);
  if (withoutSequence) {
    EXPECT_EQ(0, e->sequence);
  }
  EXPECT_EQ(c.value, e->value);
  EXPECT_EQ(c.text, e->text);
}

// ---- Recorder ------------------------------------------------------------------------

VPSDKMessagePtr Recorder::WaitAnswer(int32_t sequence) {
  std::unique_lock<std::mutex> lock(m_mutex);
  VPSDKMessagePtr found;
  m_cv.wait_for(lock, kGuard, [&] {
    for (const VPSDKMessagePtr& m : m_answers) {
      // The search does not stop at a match, so if several answers share the sequence the latest
      // one is returned. On time-out the pointer stays empty.
      if (m->GetInnerMsg()->m_sequence == sequence) found = m;
    }
    return static_cast<bool>(found);
  });
  return found;
}

// Looks only at what has arrived so far, so a false result says nothing about an answer still on
// its way.
bool Recorder::Answered(int32_t sequence) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const VPSDKMessagePtr& m : m_answers) {
    if (m->GetInnerMsg()->m_sequence == sequence) return true;
  }
  return false;
}

int32_t Recorder::DealWithOneResponse(VPSDKMessage* msg) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Stored as a VPSDKMessagePtr, the type WaitAnswer hands out; the notify wakes waiters to search
  // the list again.
  m_answers.emplace_back(msg);
  m_cv.notify_all();
  return 0;
}

}  // namespace VPSdk::cms_test
