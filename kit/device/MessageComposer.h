#pragma once
// MessageComposer: the system's SMS and mail composers.
//
// A screen asks whether the device can send (canSendText; canSendMail, whose
// answer may take the desktop seconds and comes later), fills a composer
// (recipients, body, subject, attachments), sets its delegate and presents
// it; the user sends or cancels, the composer tells its delegate, and the
// delegate dismisses it. What the device can do comes from the
// ComposeService: on this Linux machine no SMS unless the setting
// "device.can_send_text" says so; mail where the setting "device.can_send_mail"
// says so, and without it where the desktop has a program for mail addresses
// (as the phone asks whether a mail account is set up, the desktop is asked:
// xdg-mime's default for "x-scheme-handler/mailto", once a run). The question
// runs as a child process of ours (kit::ChildProcess) while the main loop goes
// on, behind the composer's spinner on the asking screen; its answer comes
// back through the main run loop and is kept for the run. One slower than
// kMailHandlerQueryLimit is ended and said as such: never as "no mail
// program", and not kept. Tests set the settings and finish a presented
// composer with finishWithResult(). Sent messages are kept in the service's
// outbox.
//
// The SMS composer draws what the system's does: a navigation bar titled
// "新信息" whose cancel button takes the bar's tint, the body, and a send
// button; the user's taps finish it as finishWithResult() does. The mail
// composer likewise: a bar with "取消", the subject as its title and "发送",
// then the recipients ("收件人："), the subject ("主题："), the attachments'
// names ("附件：") and the body, which the user writes in, with a prompt drawn
// in grey while it is empty (a placeholder, never text of the mail). Its
// "发送" hands the mail to the system as a mailto: address (recipients,
// subject and the body as written) through Application::openURL, with the
// attachments written to files of ours when the system's hand-over takes mail
// files (a desktop's mail program does); where it takes none, no attachment is
// listed, since none would go. The composer waits for the answer (its spinner
// under the bar says that the mail is being handed over, and "发送" rests):
// a mail a program took finishes it as sent; one nothing took leaves it open
// with what was written, and the system's notice says so. "取消" during the
// wait stops waiting and keeps the mail; what the system started runs on
// (the desktop's mail program is the user's, and may hold the mail), so the
// composer says that nobody can tell whether it has the mail. One that comes
// as the program answers lets that answer stand.
// Where nobody can tell whether the program took the mail (it did not answer
// in time, it failed after it may have had it, or 取消 stopped the wait), the
// mail stays, and the next "发送" first asks whether to send it again, so
// that nothing goes twice unasked.
// "取消" on a composer holding text the user wrote, or opened with a draft
// the user kept (erased or not), asks first, as the phone's mail sheet does: "删除草稿" drops it (the delegate hears Cancelled),
// "存储草稿" keeps it as the draft of that mail (its recipients and subject)
// for the next composer of it, which opens with it (Saved), and the sheet's
// "取消" leaves the composer as it was. A kept draft remembers that nobody
// could tell whether a program had it, so its next "发送" asks too; it lives
// in Library/Mail/Drafts.plist under the data root (the user's only) until
// the mail goes or the user drops it.
// The application ending in order (its window closed, SIGTERM, SIGHUP: the
// kit::AppState::kWillTerminate notification) while a composer still open
// waits for the system's answer, or holds a mail nobody can tell a program
// has, keeps that mail as written as its draft, marked as possibly sent: the
// next composer of it opens with it and its "发送" asks first. What the
// system started runs on.
// Main thread only.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Color.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextView.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Weak.h"

namespace kit::device {

enum class MessageComposeResult { Cancelled, Sent, Failed };
enum class MailComposeResult { Cancelled, Saved, Sent, Failed };

class MessageComposeViewController;
class MailComposeViewController;

class MessageComposeViewControllerDelegate {
 public:
  virtual ~MessageComposeViewControllerDelegate() = default;
  virtual void didFinishWithResult(MessageComposeViewController* controller, MessageComposeResult result) = 0;
};

class MailComposeViewControllerDelegate {
 public:
  virtual ~MailComposeViewControllerDelegate() = default;
  virtual void didFinishWithResult(MailComposeViewController* controller, MailComposeResult result,
                                   const std::optional<std::string>& error) = 0;
};

struct MailAttachment {
  std::string data;
  std::string mimeType;
  std::string fileName;
};

// What the device can do and what it sent.
class ComposeService {
 public:
  static ComposeService& shared();

  // Whether the system offers the composers at all (old systems had none).
  bool composerAvailable = true;
  bool canSendText = false;
  // Empty: whether the desktop has a mail program, asked once a run.
  std::optional<bool> canSendMail;

  // The desktop's question for its mail program, and how long it may take:
  // it answers in a second or two even on a loaded machine; past the limit
  // it is ended, and nothing is known.
  static inline const std::vector<std::string> kMailHandlerQuery = {"xdg-mime", "query", "default",
                                                                    "x-scheme-handler/mailto"};
  static constexpr std::chrono::milliseconds kMailHandlerQueryLimit{20000};
  // The most of the question's answer read (a program's name).
  static constexpr size_t kMailHandlerAnswerLimit = 4096;
  enum class MailHandler { Named, None, NoAnswer };
  // Asks the desktop whether it names a program for mail addresses (the
  // query exits 0 with a program's name), without waiting: told once, on the
  // main run loop, or at once when this run knows already. Named and None are
  // kept for the run; NoAnswer (the limit passed) is not. Asks made while a
  // question runs share its answer.
  void askMailHandler(std::function<void(MailHandler)> told);
  // Whether the question runs now.
  bool askingMailHandler() const { return question_ != 0; }

  struct Sent {
    std::string kind;  // "sms" or "mail"
    std::vector<std::string> recipients;
    std::string subject;
    std::string body;
    size_t attachments = 0;
  };
  std::vector<Sent> outbox;

  // The draft the user kept of a mail (by its recipients and subject), as
  // written; unsure: a mail program may have had it already.
  struct MailDraft {
    std::string body;
    bool unsure = false;
  };
  std::optional<MailDraft> mailDraft(const std::vector<std::string>& to, const std::string& subject);
  // Keeps (or, with nullopt, drops) the draft of a mail, in the drafts file
  // at once; false, and the drafts as they were, when the file could not be
  // written, or would be larger than it is read again.
  bool keepMailDraft(const std::vector<std::string>& to, const std::string& subject,
                     const std::optional<MailDraft>& draft);
  // Where the drafts are kept.
  static std::filesystem::path mailDraftsFile();
  // The most of the drafts file read: a larger one is not the composer's.
  static constexpr size_t kMailDraftsLimit = 4 << 20;

  // Back to the settings' state, outbox empty, nothing known of the desktop
  // (a question running is ended), the drafts read again from the data root
  // when next needed.
  void reset();

 private:
  ComposeService();
  void mailHandlerAnswered(MailHandler answer);

  void loadMailDrafts();
  bool writeMailDrafts() const;

  // A mail's draft is known by its recipients and its subject.
  using DraftKey = std::pair<std::vector<std::string>, std::string>;
  std::map<DraftKey, MailDraft> drafts_;
  std::optional<std::filesystem::path> draftsRoot_;         // the data root drafts_ was read under
  std::optional<bool> desktopMailHandler_;                  // known for the run
  std::vector<std::function<void(MailHandler)>> waiting_;   // told by the running question
  uint64_t question_ = 0;                                   // the question's child; 0: none
  kit::TimerId questionLimit_ = 0;
};

class MessageComposeViewController : public kit::ui::ViewController {
 public:
  static bool canSendText();
  static inline const std::string kTitle = "新信息";
  static inline const std::string kCancelTitle = "取消";
  static inline const std::string kSendTitle = "发送";
  static inline const kit::ui::Color kSystemTint = kit::ui::Color::rgb(0, 122, 255);

  std::vector<std::string> recipients;
  std::string body;
  kit::ui::Weak<MessageComposeViewControllerDelegate> messageComposeDelegate;

  // The tint of the navigation bar: the colour of its bar button. The system's
  // blue until the presenter sets one.
  void setNavigationBarTintColor(const kit::ui::Color& color);
  const kit::ui::Color& navigationBarTintColor() const { return barTint_; }

  // The user sends (the message goes to the outbox), cancels, or sending fails.
  void finishWithResult(MessageComposeResult result);

  void loadView() override;
  void viewWillAppear(bool animated) override;

  // The composer's controls, made by loadView and owned by its view.
  std::shared_ptr<kit::ui::View> navigationBar;
  std::shared_ptr<kit::ui::Button> cancelButton, sendButton;
  std::shared_ptr<kit::ui::Label> bodyLabel;

 private:
  kit::ui::Color barTint_ = kSystemTint;
};

class MailComposeViewController : public kit::ui::ViewController,
                                  public kit::ui::TextViewDelegate,
                                  private kit::ui::AlertViewDelegate,
                                  private kit::ui::ActionSheetDelegate {
 public:
  enum class MailCheck { CanSend, CannotSend, NoAnswer };
  // Whether the device can send mail: told at once when that is known (the
  // composer missing, the setting, or this run's answer), else once the
  // desktop has answered, on the main run loop, while a spinner of the
  // composer's (kCheckingMail) covers `over` below its top `coverFrom`
  // points (a screen's bar stays usable). NoAnswer: the desktop did not say
  // in time (never read as no mail program).
  static void canSendMail(kit::ui::View* over, double coverFrom, std::function<void(MailCheck)> told);

  void setSubject(const std::string& subject) { subject_ = subject; }
  void setToRecipients(const std::vector<std::string>& to) { to_ = to; }
  // The body the composer opens with; the user may write over it.
  void setMessageBody(const std::string& body, bool isHTML);
  // The prompt shown in grey while the body is empty ("请输入邮件内容").
  void setMessageBodyPlaceholder(const std::string& placeholder);
  void addAttachmentData(const std::string& data, const std::string& mimeType, const std::string& fileName) {
    attachments_.push_back({data, mimeType, fileName});
  }
  const std::string& subject() const { return subject_; }
  const std::vector<std::string>& toRecipients() const { return to_; }
  // The body as it stands: as the user has written it once the composer shows.
  std::string messageBody() const;
  bool isHTML() const { return isHTML_; }
  const std::vector<MailAttachment>& attachments() const { return attachments_; }

  // The mail as a mailto: address: the recipients joined by ",", then the
  // subject and the body, each encoded as a query value in UTF-8 (line breaks
  // as CR LF).
  static std::string mailtoAddress(const std::vector<std::string>& to, const std::string& subject,
                                   const std::string& body);

  kit::ui::Weak<MailComposeViewControllerDelegate> mailComposeDelegate;

  // "发送": hands the mail as it stands to the system; finishes as sent once
  // a program took it, else stays as it is. After an answer nobody could
  // give, asks first whether to send it again.
  void send();
  // "取消": while a mail waits for the system's answer, stops waiting and
  // keeps the mail, to be asked about before it goes again (where the program
  // has answered already, as the tap came, that answer stands); with text the
  // user wrote, asks whether to drop it or keep it as a draft; else finishes
  // as cancelled.
  void cancel();
  // Whether the body holds text the user wrote (typed here), or the
  // composer opened with the draft the user kept, whatever it holds now.
  bool holdsUserText() const;
  // Whether a mail handed over waits for the system's answer.
  bool isSending() const { return sending_; }
  // Whether the attachments go with the mail (and are listed).
  static bool attachmentsGo();
  void finishWithResult(MailComposeResult result);

  static inline const std::string kUntitled = "新邮件";
  static inline const std::string kToPrefix = "收件人：";
  static inline const std::string kSubjectPrefix = "主题：";
  static inline const std::string kAttachmentsPrefix = "附件：";
  // The folder (under the data root's tmp) where attachments are written for
  // the mail program, one folder per content so that a resend reuses it.
  static inline const std::string kAttachmentsFolder = "mail-attachments";
  // Shown while the system has the mail and has not answered.
  static inline const std::string kHandingOver = "正在把邮件交给电脑的邮件程序";
  // Said when "取消" stopped the wait (the mail stays), and beneath it that
  // the mail program may have it.
  static inline const std::string kWaitStopped = "已停止等待邮件程序";
  static inline const std::string kWaitStoppedDetails = "无法确定邮件程序是否已收到这封邮件";
  // Shown while the desktop is asked for its mail program.
  static inline const std::string kCheckingMail = "正在查找电脑的邮件程序";
  // Said when the desktop did not say in time whether it has one.
  static inline const std::string kMailCheckNoAnswer = "暂时无法确定电脑是否设置了邮件程序，请稍后再试";
  // Asked before a mail goes again after an answer nobody could give (no
  // answer in time, a program that failed after it may have had the mail,
  // or a wait stopped by 取消).
  static inline const std::string kSendAgainTitle = "提示";
  static inline const std::string kSendAgainMessage =
      "无法确定电脑的邮件程序是否已收到这封邮件，请先在邮件程序中查看。仍要再次发送吗？";
  static inline const std::string kSendAgainCancel = "取消";
  static inline const std::string kSendAgainConfirm = "再次发送";
  // Said when an attachment cannot be written for the mail program.
  static inline const std::string kAttachmentsNotWritten = "附件无法保存，邮件未发出";
  // The question of "取消" with text the user wrote, as the phone's mail
  // sheet asks it.
  static inline const std::string kDeleteDraft = "删除草稿";
  static inline const std::string kSaveDraft = "存储草稿";
  static inline const std::string kKeepWriting = "取消";
  // Said when a draft cannot be kept: the composer stays with it.
  static inline const std::string kDraftNotSaved = "草稿无法存储";
  static constexpr double kNoticeSeconds = 2.0;

  void loadView() override;
  void viewWillAppear(bool animated) override;

  // The composer's controls, made by loadView and owned by its view.
  std::shared_ptr<kit::ui::Button> cancelButton, sendButton;
  std::shared_ptr<kit::ui::Label> titleLabel, toLabel, subjectLabel, attachmentsLabel;
  std::shared_ptr<kit::ui::TextView> bodyTextView;
  std::shared_ptr<kit::ui::Label> bodyPlaceholderLabel;  // inside bodyTextView

  // Text view delegate
  void textViewDidChange(kit::ui::TextView* view) override;

 private:
  // Alert view delegate (the send-again question)
  void clickedButtonAtIndex(kit::ui::AlertView* alert, long buttonIndex) override;
  // Action sheet delegate (the question of 取消 with the user's text)
  void didDismissWithButtonIndex(kit::ui::ActionSheet* sheet, long buttonIndex) override;
  // (The other delegate's methods of those names stay as they are.)
  using kit::ui::ActionSheetDelegate::clickedButtonAtIndex;
  using kit::ui::AlertViewDelegate::didDismissWithButtonIndex;

  // The attachments as files the mail program can read; nothing when one
  // cannot be written.
  std::optional<std::vector<std::string>> attachmentFiles() const;
  void handOver();
  void setSending(bool sending);
  // A notice on the composer: what happened, and beneath it (wrapped) what
  // it means.
  void showNotice(const std::string& text, const std::string& details = {});
  void showPlaceholderIfEmpty();
  // The application ends: a mail a program may have is kept as its draft.
  void keepUnsureMailAtExit();

  std::string subject_, body_, placeholder_;
  bool sending_ = false;
  // Told its delegate how it ended: what it held is the delegate's business.
  bool finished_ = false;
  // The application's end, heard while the composer lives.
  kit::ObserverToken terminating_;
  // The composer took the kept draft of its mail when it first appeared.
  bool draftLookedFor_ = false, fromDraft_ = false;
  // What ends the hand-over under way (empty when none).
  kit::ui::Application::OpenURLCancel cancelHandOver_;
  // Counts hand-overs: an answer to one that was cancelled is not ours.
  uint64_t handOvers_ = 0;
  // Nobody can tell whether the last hand-over's program has the mail.
  bool unsure_ = false;
  // What went with the mail send() handed over (a finish from elsewhere
  // counts them all).
  std::optional<size_t> attachmentsSent_;
  std::vector<std::string> to_;
  bool isHTML_ = false;
  std::vector<MailAttachment> attachments_;
};

}  // namespace kit::device
