#pragma once
// `CMSLoginDriver`: carries out the login machine's decisions. It handles
// the login, logout and connection-loss messages the module routes to it,
// reports each event to the `LoginMachine` (CMSLogin.h) and does what the
// machine decides: connects, sends the `cuLogin` step the machine names
// (a second step at once, with the same message), answers the caller (as a
// notice to the callback module when the machine started a step itself),
// fills the body from an accepted reply, starts the heartbeat, runs the
// reconnection timer after a lost connection, and asks for the server lists.
// It keeps the stored credentials the reconnection repeats.
//
// Ownership: a part of the module (`CMSClientMdl`), which owns it with the
// context, the session, the tree loader and the server lists it uses.
// Threads: everything runs on the module's worker, except OnTimer (timer
// thread), which only posts the reconnection tick, and ReconnectTimerRunning
// (any thread).
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/client/core/VPSDKMessage.h"

#include "platform/client/cms/CMSContext.h"
#include "platform/client/cms/CMSLogin.h"
#include "platform/dsl/DTimerMgr.h"

namespace VPSdk {

class CMSLoginDriver : public dsl::DTimerHandler, private CMSPart {
 public:
  static constexpr int kReconnectPeriodMs = 10000;

  // context, trees and lists: the module's, which outlive the driver.
  // plainAllowed: the platform configuration allows the plain login.
  CMSLoginDriver(const CMSContext& context, CMSTreeLoader& trees, CMSServerLists& lists, bool plainAllowed);
  ~CMSLoginDriver() override;

  // ---- Requests (worker) ----
  int32_t HandlePreLogin(VPSDKMessage* msg);             // VPSDK_CMD_LOGIN: the first step
  int32_t HandleLogin(VPSDKMessage* msg);                // VPSDK_CMD_LOGIN_PLAIN
  int32_t HandleLoginWithEncryption(VPSDKMessage* msg);  // VPSDK_CMD_LOGIN_ENCRYPTED
  int32_t HandleLogout(VPSDKMessage* msg);               // VPSDK_CMD_LOGOUT
  // A logout the general facade answered itself, the session being down:
  // the module is logged out for good all the same (its reconnection and
  // any login it has in flight end), so that it never logs in again by
  // itself behind the user's back (VPSDK_CMD_LOGOUT as a notice).
  void HandleLogoutNotice();
  // The FTP configuration of one picture type (`queryFTPConfig`); its reply
  // is taken off the waiting table and dropped.
  int32_t HandleQueryFtpConfig(VPSDKMessage* msg);       // VPSDK_CMD_FTP_SERVER_INFO

  // ---- Replies and returning answers (worker) ----
  // A `cuLogin` reply (any status) and the login message waiting for it.
  void OnLoginReply(cfl::CFLMessage* reply, VPSDKMessage* waiting);
  // A login step's reply whose body did not read (status as it came).
  void OnUnreadableLoginReply(VPSDKMessage* waiting, int32_t status);
  // A reply of another operation under a login step's sequence: no answer
  // to the step (LoginMachine::OnUnpairedReply).
  void OnUnpairedLoginReply(VPSDKMessage* waiting);
  // Any answer to a `cuLogout` that found its waiting message (accepted,
  // refused or unreadable): the logout's connection ends.
  void OnLogoutResponse(VPSDKMessage* waiting);
  // The answer of a login message this module sent itself came back.
  void OnLoginAnswered(VPSDKMessage* msg);
  // The answer of a group request this module sent itself came back: true
  // when it was the reconnection's reload of the tree. Loaded, the login held
  // for it is answered (the connection is back); refused, it stays held and
  // the next reconnection tick asks for the tree again.
  bool OnTreeReloaded(VPSDKMessage* msg);
  // The waiting entries older than timeoutMs were purged: a reconnection's
  // reload of the tree among them was never answered, and is asked again at
  // the next reconnection tick, the login still held; a logout among them
  // was never answered, and its connection ends (the server would otherwise
  // keep the session of a user who left for as long as the connection
  // stays open).
  void OnWaitingPurged(int64_t timeoutMs);
  // The user name of the last login (worker).
  const std::string& UserName() const { return m_credentials.userName; }
  // The current login used the digest, and the realm of its challenge.
  bool DigestLogin() const { return m_machine.encrypted(); }
  const std::string& Realm() const { return m_machine.realm(); }
  // A changed password: later reconnections log in with it (worker).
  void ReplacePassword(const char* password) { m_credentials.password = password ? password : ""; }

  // ---- Notices (worker) ----
  // The session's close notice: every request that went out on the closed
  // connection hears so at once; then fails the login in flight, or starts
  // the reconnection loop when logged in. 0, or -1 when nothing else was
  // affected.
  int32_t HandleNetClose();

  // Removes the reconnection timer (the module's Stop).
  void Stop();

  // Observers (tests and diagnostics).
  LoginState State() const { return m_machine.state(); }
  bool ReconnectTimerRunning() const { return m_reconnectRunning.load(); }

  // dsl::DTimerHandler: the reconnection timer posts one login tick per
  // period (timer thread).
  void OnTimer(int timerId) override;

 private:
  int32_t HandleStep(VPSDKMessage* msg, LoginStep step);
  // Carries out a decision and those that follow it, with msg in hand.
  void Carry(VPSDKMessage* msg, LoginDecision decision);
  LoginDecision ConnectStep(VPSDKMessage* msg, LoginStep step);
  // Logs the module out: ends the reconnection and any login in flight, and
  // ends the session on the server when it is logged in.
  void LogOut();
  // A login that ended a reconnection: the tree the user had loaded is
  // loaded again. hold: the reconnection's own login, answered only once the
  // tree is in, so whoever hears that the connection is back finds the
  // channels it plays (true: held). A caller's login is answered at once,
  // the tree reloaded behind it. False when no tree had been loaded or the
  // reload could not be asked for.
  bool ReloadTreeAfterLogin(VPSDKMessage* login, bool notice, bool hold);
  // Asks for the tree the user had loaded (answered back to this module);
  // false when none was loaded or the request could not be posted.
  bool PostTreeReload();
  // The reload was refused or never answered: the reconnection timer runs
  // again, and its next tick asks for the tree (RetryTreeReload).
  void OweTree();
  // Logged in again, the tree not in place yet and no reload in flight.
  bool TreeOwed() const;
  void RetryTreeReload();
  // The reload will not finish (a logout, a loss, a new reload): the tree
  // is owed no more, and the login held for it is answered with code.
  void ReleaseHeldLogin(int32_t code);
  LoginDecision SendStep(VPSDKMessage* msg, LoginStep step);
  void Accept(cfl::CFLMessage* reply, VPSDKMessage* waiting, const LoginDecision& decision);
  // After each login: one VPSDK_CMD_FTP_SERVER_INFO per picture type the
  // server keeps an FTP configuration for, sent before the server lists are
  // asked for (so their replies come first, not last, when a logout follows).
  void QueryFtpConfigs();
  // Answers msg: back to its sender, or as a notice to the callback module.
  void Deliver(VPSDKMessage* msg, int32_t answer, bool notice);
  int32_t StartReconnection();
  void KillReconnectTimer();
  void StoreCredentials(const LoginMsg& body, bool takeLoginType);
  // A reconnection tick's body: the stored login, repeated as it was.
  void FillFromStored(LoginMsg& body);
  // The login waiting for the server's reply is superseded: released
  // without an answer.
  void DropPendingLogin();
  void ResetLoginState(bool disconnect = true);

  CMSTreeLoader& m_trees;
  CMSServerLists& m_lists;
  LoginMachine m_machine;
  LoginCredentials m_credentials;  // worker only; never logged
  uint32_t m_loginSeq = 0;         // the sequence the login step in flight waits under
  std::string m_localAddressList;  // adapters joined with ","; empty on this platform
  std::atomic<int32_t> m_reconnectTimer{-1};
  std::atomic<bool> m_reconnectRunning{false};
  // The reconnection's reload of the tree in flight, whether the tree is
  // owed (logged in again, the tree not in place yet: with no reload in
  // flight, the reconnection timer's next tick asks for it again), and the
  // reconnection's own login answer held until the tree is in (whether that
  // answer is a notice). Worker only.
  VPSDKMessagePtr m_treeReload;
  // The logout sent last, until it is answered or its wait runs out.
  VPSDKMessagePtr m_logoutEnder;
  bool m_treeOwed = false;
  VPSDKMessagePtr m_heldLogin;
  bool m_heldNotice = false;
};

}  // namespace VPSdk
