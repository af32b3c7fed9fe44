#include "kit/device/MessageComposer.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <utility>

#include "kit/foundation/AppState.h"
#include "kit/foundation/ChildProcess.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/PropertyList.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/Url.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextMeasurer.h"

namespace kit::device {

namespace {
const std::string kCanSendMailSetting = "device.can_send_mail";
// The composer's bar: its height, and the status bar above its controls.
constexpr double kBarBottom = 64, kStatusBar = 20, kButtonWidth = 60;
// A bar button that does not take taps: the system's grey.
const kit::ui::Color kRestingTitle = kit::ui::Color::white(0.7);
}  // namespace

ComposeService& ComposeService::shared() {
  static ComposeService service;
  return service;
}

ComposeService::ComposeService() { reset(); }

void ComposeService::reset() {
  auto& s = kit::Settings::shared();
  composerAvailable = true;
  canSendText = s.boolean("device.can_send_text", false);
  canSendMail = s.has(kCanSendMailSetting) ? std::optional<bool>(s.boolean(kCanSendMailSetting, false)) : std::nullopt;
  outbox.clear();
  draftsRoot_.reset();  // read again when next needed
  desktopMailHandler_.reset();
  waiting_.clear();
  if (question_) kit::ChildProcess::end(question_);
  question_ = 0;
  if (questionLimit_) kit::RunLoop::main().cancel(questionLimit_);
  questionLimit_ = 0;
}

void ComposeService::askMailHandler(std::function<void(MailHandler)> told) {
  if (desktopMailHandler_) return told(*desktopMailHandler_ ? MailHandler::Named : MailHandler::None);
  waiting_.push_back(std::move(told));
  if (question_) return;  // it answers them all
  // Its end tells the answer unless it is no longer the question (ended by
  // the limit or a reset).
  auto asked = std::make_shared<kit::ChildProcess::Id>(0);
  const auto started = kit::ChildProcess::start(
      kMailHandlerQuery, kit::ChildProcess::Output::capture(kMailHandlerAnswerLimit),
      [this, asked](const kit::ChildProcess::End& end) {
        if (*asked == 0 || *asked != question_) return;
        // Ended under way (the process ends): it said nothing.
        if (end.endedByOwner) return mailHandlerAnswered(MailHandler::NoAnswer);
        // A program's name, and nothing more than a name could be.
        const bool named = WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0 && !end.outputCut &&
                           end.output.find_first_not_of(" \t\r\n") != std::string::npos;
        mailHandlerAnswered(named ? MailHandler::Named : MailHandler::None);
      });
  // No xdg-mime: no xdg-email either, so no mail program to hand a mail to.
  if (!started) return mailHandlerAnswered(MailHandler::None);
  *asked = question_ = started.id;
  questionLimit_ = kit::RunLoop::main().postAfter(kMailHandlerQueryLimit, [this, id = started.id] {
    if (question_ != id) return;
    questionLimit_ = 0;
    kit::ChildProcess::end(id);
    mailHandlerAnswered(MailHandler::NoAnswer);
  });
}

void ComposeService::mailHandlerAnswered(MailHandler answer) {
  if (questionLimit_) kit::RunLoop::main().cancel(questionLimit_);
  questionLimit_ = 0;
  question_ = 0;
  if (answer != MailHandler::NoAnswer) desktopMailHandler_ = answer == MailHandler::Named;
  for (auto& told : std::exchange(waiting_, {})) told(answer);
}

std::filesystem::path ComposeService::mailDraftsFile() { return kit::Paths::library() / "Mail" / "Drafts.plist"; }

void ComposeService::loadMailDrafts() {
  // Read once for the data root they live under (a test moves it).
  const auto root = kit::Paths::dataRoot();
  if (draftsRoot_ == root) return;
  draftsRoot_ = root;
  drafts_.clear();
  namespace fs = std::filesystem;
  const fs::path file = mailDraftsFile();
  std::error_code ec;
  if (!fs::exists(file, ec)) return;
  const auto size = fs::file_size(file, ec);
  auto read = !ec && size <= kMailDraftsLimit ? kit::PropertyList::read(file)
                                              : kit::Result<kit::Value>::failure("not a drafts file");
  if (!read.ok() || !read.value().isArray()) {
    // Not a drafts file of ours: set aside, never read as "no drafts" over it.
    (void)kit::moveAside(file);
    return;
  }
  for (const auto& d : read.value().items()) {
    std::vector<std::string> to;
    if (d["to"].isArray())
      for (const auto& r : d["to"].items()) to.push_back(r.textOr(""));
    drafts_[{to, d["subject"].textOr("")}] = MailDraft{d["body"].textOr(""), d["unsure"].boolOr(false)};
  }
}

std::optional<ComposeService::MailDraft> ComposeService::mailDraft(const std::vector<std::string>& to,
                                                                   const std::string& subject) {
  loadMailDrafts();
  auto it = drafts_.find({to, subject});
  if (it == drafts_.end()) return std::nullopt;
  return it->second;
}

bool ComposeService::keepMailDraft(const std::vector<std::string>& to, const std::string& subject,
                                   const std::optional<MailDraft>& draft) {
  loadMailDrafts();
  const DraftKey key{to, subject};
  const auto before = drafts_;
  if (draft)
    drafts_[key] = *draft;
  else if (!drafts_.erase(key))
    return true;  // nothing kept, nothing to write
  if (writeMailDrafts()) return true;
  drafts_ = before;  // as the file still has them
  return false;
}

bool ComposeService::writeMailDrafts() const {
  kit::Value list = kit::Value::array();
  for (const auto& [key, d] : drafts_) {
    const auto& [to, subject] = key;
    kit::Value recipients = kit::Value::array();
    for (const auto& r : to) recipients.append(kit::Value(r));
    list.append(kit::Value::object({{"to", recipients},
                                  {"subject", subject},
                                  {"body", d.body},
                                  {"unsure", d.unsure}}));
  }
  namespace fs = std::filesystem;
  // The user's own words: readable by the user only.
  if (!kit::Paths::ensureFolder(mailDraftsFile().parent_path(), true).ok()) return false;
  auto xml = kit::PropertyList::toXml(list);
  // A file past what is read again would be set aside whole, the drafts
  // before it with it: such a draft is not kept.
  return xml.ok() && xml.value().size() <= kMailDraftsLimit &&
         kit::writeFileAtomically(mailDraftsFile(), xml.value(), fs::perms::owner_read | fs::perms::owner_write).ok();
}

bool MessageComposeViewController::canSendText() {
  auto& s = ComposeService::shared();
  return s.composerAvailable && s.canSendText;
}

void MessageComposeViewController::finishWithResult(MessageComposeResult result) {
  if (result == MessageComposeResult::Sent) ComposeService::shared().outbox.push_back({"sms", recipients, "", body, 0});
  auto keep = messageComposeDelegate.lockLife();  // the delegate may dismiss and release itself
  if (auto* d = messageComposeDelegate.get()) d->didFinishWithResult(this, result);
}

void MessageComposeViewController::setNavigationBarTintColor(const kit::ui::Color& color) {
  barTint_ = color;
  if (cancelButton) cancelButton->setTitleColor(color);
}

void MessageComposeViewController::loadView() {
  using kit::ui::Rect;
  constexpr double kMargin = 12;
  const auto bounds = kit::ui::Screen::main().bounds();
  const double W = bounds.width();
  auto root = std::make_shared<kit::ui::View>(bounds);
  root->backgroundColor = kit::ui::Color::whiteColor();
  navigationBar = kit::ui::make<kit::ui::View>(Rect(0, 0, W, kBarBottom));
  navigationBar->backgroundColor = kit::ui::Color::white(0.97);
  auto title = kit::ui::make<kit::ui::Label>(Rect(kButtonWidth, kStatusBar, W - 2 * kButtonWidth, kBarBottom - kStatusBar));
  title->textAlignment = kit::ui::TextAlignment::Center;
  title->setText(kTitle);
  navigationBar->addSubview(title);
  cancelButton = kit::ui::make<kit::ui::Button>(
      Rect(W - kButtonWidth, kStatusBar, kButtonWidth, kBarBottom - kStatusBar));
  cancelButton->setTitle(kCancelTitle);
  cancelButton->setTitleColor(barTint_);
  cancelButton->isBackControl = true;
  // The buttons finish the composer while it lives (its view may outlast it).
  std::weak_ptr<kit::ui::Responder> weak = weak_from_this();
  auto finish = [weak](MessageComposeResult result) {
    return [weak, result](kit::ui::Control&) {
      if (auto self = std::static_pointer_cast<MessageComposeViewController>(weak.lock())) self->finishWithResult(result);
    };
  };
  cancelButton->addAction(finish(MessageComposeResult::Cancelled), kit::ui::ControlEvent::TouchUpInside);
  navigationBar->addSubview(cancelButton);
  root->addSubview(navigationBar);
  bodyLabel = kit::ui::make<kit::ui::Label>(Rect(kMargin, kBarBottom + kMargin, W - 2 * kMargin, 120));
  bodyLabel->numberOfLines = 0;
  root->addSubview(bodyLabel);
  sendButton = kit::ui::make<kit::ui::Button>(
      Rect(W - kButtonWidth - kMargin, bounds.height() - 44, kButtonWidth, 44));
  sendButton->setTitle(kSendTitle);
  sendButton->setTitleColor(kSystemTint);
  sendButton->addAction(finish(MessageComposeResult::Sent), kit::ui::ControlEvent::TouchUpInside);
  root->addSubview(sendButton);
  setView(root);
}

void MessageComposeViewController::viewWillAppear(bool animated) {
  kit::ui::ViewController::viewWillAppear(animated);
  bodyLabel->setText(body);
}

void MailComposeViewController::canSendMail(kit::ui::View* over, double coverFrom, std::function<void(MailCheck)> told) {
  auto& s = ComposeService::shared();
  if (!s.composerAvailable) return told(MailCheck::CannotSend);
  if (s.canSendMail) return told(*s.canSendMail ? MailCheck::CanSend : MailCheck::CannotSend);
  // The spinner shows only while the desktop is asked, and goes with the
  // answer (or with the screen it covers).
  auto answered = std::make_shared<bool>(false);
  auto spinner = std::make_shared<std::weak_ptr<kit::ui::ProgressOverlay>>();
  s.askMailHandler([told = std::move(told), answered, spinner](ComposeService::MailHandler handler) {
    *answered = true;
    if (auto shown = spinner->lock()) shown->hide(true);
    using Handler = ComposeService::MailHandler;
    told(handler == Handler::Named ? MailCheck::CanSend
         : handler == Handler::None ? MailCheck::CannotSend
                                    : MailCheck::NoAnswer);
  });
  if (*answered || !over) return;
  auto shown = kit::ui::ProgressOverlay::showOn(over, true);
  shown->labelText = kCheckingMail;
  shown->removeFromSuperViewOnHide = true;
  const auto area = over->bounds();
  shown->setFrame(kit::ui::Rect(0, coverFrom, area.width(), std::max(0.0, area.height() - coverFrom)));
  *spinner = shown;
}

void MailComposeViewController::setMessageBody(const std::string& body, bool isHTML) {
  body_ = body;
  isHTML_ = isHTML;
  if (bodyTextView) bodyTextView->setText(body);
  showPlaceholderIfEmpty();
}

void MailComposeViewController::setMessageBodyPlaceholder(const std::string& placeholder) {
  placeholder_ = placeholder;
  if (bodyPlaceholderLabel) bodyPlaceholderLabel->setText(placeholder);
  showPlaceholderIfEmpty();
}

void MailComposeViewController::showPlaceholderIfEmpty() {
  if (bodyPlaceholderLabel) bodyPlaceholderLabel->hidden = placeholder_.empty() || !messageBody().empty();
}

void MailComposeViewController::textViewDidChange(kit::ui::TextView*) { showPlaceholderIfEmpty(); }

bool MailComposeViewController::attachmentsGo() { return kit::ui::Application::shared().handOverTakesMailFiles(); }

std::string MailComposeViewController::messageBody() const { return bodyTextView ? bodyTextView->text() : body_; }

std::string MailComposeViewController::mailtoAddress(const std::vector<std::string>& to, const std::string& subject,
                                                     const std::string& body) {
  std::string address = "mailto:";
  for (size_t i = 0; i < to.size(); ++i)
    address += (i ? "," : "") + kit::percentEncode(to[i], kit::UrlComponent::PathSegment);
  // A mail's lines end in CR LF; a lone CR or LF becomes one.
  std::string lines;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') continue;
    lines += (body[i] == '\r' || body[i] == '\n') ? std::string("\r\n") : std::string(1, body[i]);
  }
  address += "?subject=" + kit::percentEncode(subject, kit::UrlComponent::QueryItem);
  address += "&body=" + kit::percentEncode(lines, kit::UrlComponent::QueryItem);
  return address;
}

void MailComposeViewController::loadView() {
  using kit::ui::Rect;
  constexpr double kMargin = 12, kLine = 36;
  const auto bounds = kit::ui::Screen::main().bounds();
  const double W = bounds.width();
  auto root = std::make_shared<kit::ui::View>(bounds);
  root->backgroundColor = kit::ui::Color::whiteColor();
  auto bar = kit::ui::make<kit::ui::View>(Rect(0, 0, W, kBarBottom));
  bar->backgroundColor = kit::ui::Color::white(0.97);
  titleLabel = kit::ui::make<kit::ui::Label>(Rect(kButtonWidth, kStatusBar, W - 2 * kButtonWidth, kBarBottom - kStatusBar));
  titleLabel->textAlignment = kit::ui::TextAlignment::Center;
  bar->addSubview(titleLabel);
  // The buttons act on the composer while it lives (its view may outlast it).
  std::weak_ptr<kit::ui::Responder> weak = weak_from_this();
  auto self = [weak] { return std::static_pointer_cast<MailComposeViewController>(weak.lock()); };
  cancelButton = kit::ui::make<kit::ui::Button>(Rect(0, kStatusBar, kButtonWidth, kBarBottom - kStatusBar));
  cancelButton->setTitle(MessageComposeViewController::kCancelTitle);
  cancelButton->isBackControl = true;
  cancelButton->setTitleColor(MessageComposeViewController::kSystemTint);
  cancelButton->addAction(
      [self](kit::ui::Control&) {
        if (auto composer = self()) composer->cancel();
      },
      kit::ui::ControlEvent::TouchUpInside);
  bar->addSubview(cancelButton);
  sendButton = kit::ui::make<kit::ui::Button>(Rect(W - kButtonWidth, kStatusBar, kButtonWidth, kBarBottom - kStatusBar));
  sendButton->setTitle(MessageComposeViewController::kSendTitle);
  sendButton->setTitleColor(MessageComposeViewController::kSystemTint);
  // Resting while the mail waits for its answer, and drawn so.
  sendButton->setTitleColor(kRestingTitle, kit::ui::ControlState::Disabled);
  sendButton->addAction(
      [self](kit::ui::Control&) {
        if (auto composer = self()) composer->send();
      },
      kit::ui::ControlEvent::TouchUpInside);
  bar->addSubview(sendButton);
  root->addSubview(bar);
  double y = kBarBottom;
  // Each line carries its rule, so that a hidden line takes it along.
  auto line = [&] {
    auto label = kit::ui::make<kit::ui::Label>(Rect(kMargin, y, W - 2 * kMargin, kLine));
    auto rule = kit::ui::make<kit::ui::View>(Rect(0, kLine - 0.5, W - kMargin, 0.5));
    rule->backgroundColor = kit::ui::Color::white(0.85);
    label->addSubview(rule);
    root->addSubview(label);
    y += kLine;
    return label;
  };
  toLabel = line();
  subjectLabel = line();
  attachmentsLabel = line();
  // The body takes the rest of the screen; a tap there starts writing.
  bodyTextView = kit::ui::make<kit::ui::TextView>(Rect(kMargin, y, W - 2 * kMargin, bounds.height() - y - kMargin));
  bodyTextView->font = kit::ui::Font::systemFontOfSize(16);
  bodyTextView->setText(body_);
  bodyTextView->delegate = static_cast<kit::ui::TextViewDelegate*>(this);  // its view is ours
  // The prompt sits where the first line of text begins (the text view's
  // inset and line padding) and lets taps through to the body.
  constexpr double kLinePadding = 5;
  const auto inset = bodyTextView->textContainerInset;
  bodyPlaceholderLabel = kit::ui::make<kit::ui::Label>(
      Rect(inset.left + kLinePadding, inset.top, bodyTextView->bounds().width() - inset.left - inset.right - 2 * kLinePadding,
           kit::ui::TextMeasurer::current().lineHeight(bodyTextView->font)));
  bodyPlaceholderLabel->font = bodyTextView->font;
  bodyPlaceholderLabel->textColor = kit::ui::Color::white(0.7);
  bodyPlaceholderLabel->setText(placeholder_);
  bodyTextView->addSubview(bodyPlaceholderLabel);
  root->addSubview(bodyTextView);
  setView(root);
  showPlaceholderIfEmpty();
  terminating_ = kit::NotificationCenter::defaultCenter().observe(
      kit::AppState::kWillTerminate, [weak](const kit::Notification&) {
        if (auto composer = std::static_pointer_cast<MailComposeViewController>(weak.lock()))
          composer->keepUnsureMailAtExit();
      });
}

void MailComposeViewController::keepUnsureMailAtExit() {
  // The system's answer will not be heard any more, and the program it
  // started may have the mail: the mail as written outlives the run, as a
  // draft the next composer of it asks about before it goes again. A mail
  // known not to be anywhere else goes only as the user says, as ever.
  if (finished_ || (!sending_ && !unsure_)) return;
  // Nothing is left to tell the user with when it cannot be written.
  (void)ComposeService::shared().keepMailDraft(to_, subject_, ComposeService::MailDraft{messageBody(), true});
}

void MailComposeViewController::viewWillAppear(bool animated) {
  kit::ui::ViewController::viewWillAppear(animated);
  if (!draftLookedFor_) {
    // The draft the user kept of this mail comes back as it was written.
    draftLookedFor_ = true;
    if (auto draft = ComposeService::shared().mailDraft(to_, subject_)) {
      fromDraft_ = true;
      unsure_ = draft->unsure;
      bodyTextView->setText(draft->body);
      showPlaceholderIfEmpty();
    }
  }
  auto join = [](const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
  };
  titleLabel->setText(subject_.empty() ? kUntitled : subject_);
  toLabel->setText(kToPrefix + join(to_));
  subjectLabel->setText(kSubjectPrefix + subject_);
  std::vector<std::string> names;
  for (const auto& a : attachments_) names.push_back(a.fileName);
  attachmentsLabel->setText(kAttachmentsPrefix + join(names));
  // Only what goes with the mail is listed; without that line the body
  // follows the subject.
  attachmentsLabel->hidden = attachments_.empty() || !attachmentsGo();
  const auto above = (attachmentsLabel->hidden ? subjectLabel : attachmentsLabel)->frame();
  const auto body = bodyTextView->frame();
  bodyTextView->setFrame(kit::ui::Rect(body.x(), above.maxY(), body.width(), body.maxY() - above.maxY()));
}

std::optional<std::vector<std::string>> MailComposeViewController::attachmentFiles() const {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  for (const auto& a : attachments_) {
    // The name is the composer's caller's, yet only its last part names a
    // file, so that nothing is written outside the folder.
    const std::string name = fs::path(a.fileName).filename().string();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    char content[32];
    std::snprintf(content, sizeof content, "%016zx", std::hash<std::string>{}(a.data));
    const fs::path folder = kit::Paths::temporary() / kAttachmentsFolder / content;
    if (!kit::Paths::ensureFolder(folder, true).ok()) return std::nullopt;
    const fs::path file = folder / name;
    if (!kit::writeFileAtomically(file, a.data, fs::perms::owner_read | fs::perms::owner_write).ok())
      return std::nullopt;
    files.push_back(file.string());
  }
  return files;
}

void MailComposeViewController::setSending(bool sending) {
  sending_ = sending;
  // "取消" stays: it ends the wait.
  if (sendButton) sendButton->setEnabled(!sending);
  if (!view()) return;
  if (!sending) {
    kit::ui::ProgressOverlay::hideAllOn(view().get(), true);
    return;
  }
  // Said as under way: whether a program took the mail is the system's
  // answer, told when it comes. The spinner leaves the bar free.
  auto busy = kit::ui::ProgressOverlay::showOn(view().get(), true);
  busy->labelText = kHandingOver;
  busy->removeFromSuperViewOnHide = true;
  const auto area = view()->bounds();
  busy->setFrame(kit::ui::Rect(0, kBarBottom, area.width(), area.height() - kBarBottom));
}

void MailComposeViewController::showNotice(const std::string& text, const std::string& details) {
  if (!view()) return;
  auto notice = kit::ui::ProgressOverlay::showOn(view().get(), true);
  notice->mode = kit::ui::ProgressOverlayMode::Text;
  notice->labelText = text;
  notice->detailsLabelText = details;
  notice->removeFromSuperViewOnHide = true;
  notice->hide(true, kNoticeSeconds);
}

void MailComposeViewController::send() {
  if (sending_) return;
  if (bodyTextView) bodyTextView->resignFirstResponder();
  if (!unsure_) return handOver();
  // The program may have had the last one: the user decides, having looked.
  std::make_shared<kit::ui::AlertView>(kSendAgainTitle, kSendAgainMessage, static_cast<kit::ui::AlertViewDelegate*>(this),
                                       kSendAgainCancel, std::vector<std::string>{kSendAgainConfirm})
      ->show();
}

void MailComposeViewController::clickedButtonAtIndex(kit::ui::AlertView* alert, long buttonIndex) {
  if (buttonIndex != alert->firstOtherButtonIndex() || sending_) return;
  unsure_ = false;
  handOver();
}

void MailComposeViewController::handOver() {
  auto& app = kit::ui::Application::shared();
  kit::ui::Application::OpenURLOptions options;
  if (attachmentsGo()) {
    auto files = attachmentFiles();
    if (!files) {
      // What is listed would not go: the mail stays, and the user is told.
      return showNotice(kAttachmentsNotWritten);
    }
    options.mailFiles = std::move(*files);
  }
  setSending(true);
  const size_t attached = options.mailFiles.size();
  const uint64_t attempt = ++handOvers_;
  std::weak_ptr<kit::ui::Responder> weak = weak_from_this();
  using Answer = kit::ui::Application::OpenURLAnswer;
  kit::ui::Application::OpenURLCancel ends;
  app.openURL(
      mailtoAddress(to_, subject_, messageBody()), options,
      [weak, attached, attempt](Answer answer) {
        auto self = std::static_pointer_cast<MailComposeViewController>(weak.lock());
        if (!self || self->handOvers_ != attempt) return;  // gone, or cancelled by the user
        self->cancelHandOver_ = nullptr;
        self->setSending(false);
        // Nothing took it, or nobody can tell: the composer stays with the
        // mail as written (the system's notice says which).
        if (answer == Answer::Unknown) self->unsure_ = true;
        if (answer != Answer::Taken) return;
        self->attachmentsSent_ = attached;
        self->finishWithResult(MailComposeResult::Sent);
      },
      &ends);
  // Answered already (nothing waits): nothing to stop.
  if (handOvers_ == attempt && sending_) cancelHandOver_ = std::move(ends);
}

bool MailComposeViewController::holdsUserText() const {
  // A kept draft goes only as the user says, also once its text was erased:
  // it would otherwise come back with the next composer of its mail.
  if (fromDraft_) return true;
  const std::string body = messageBody();
  return !body.empty() && body != body_;
}

void MailComposeViewController::cancel() {
  if (!sending_) {
    if (!holdsUserText()) return finishWithResult(MailComposeResult::Cancelled);
    // The user's words go only as the user says.
    if (bodyTextView) bodyTextView->resignFirstResponder();
    auto question = kit::ui::make<kit::ui::ActionSheet>("", static_cast<kit::ui::ActionSheetDelegate*>(this),
                                                        kKeepWriting, kDeleteDraft,
                                                        std::vector<std::string>{kSaveDraft});
    question->showInView(view().get());
    return;
  }
  // Nothing to stop: the answer has come and is told next.
  if (!cancelHandOver_) return;
  ++handOvers_;  // what the stop tells is not the mail program's answer
  auto stops = std::exchange(cancelHandOver_, nullptr);
  if (!stops()) {
    // The mail program answered as 取消 came: that answer stands, told next.
    --handOvers_;
    cancelHandOver_ = std::move(stops);
    return;
  }
  // The mail program runs on and may have the mail: the user looks first.
  unsure_ = true;
  setSending(false);
  showNotice(kWaitStopped, kWaitStoppedDetails);
}

void MailComposeViewController::didDismissWithButtonIndex(kit::ui::ActionSheet* sheet, long buttonIndex) {
  if (buttonIndex == sheet->cancelButtonIndex() || sending_) return;  // writing on
  if (buttonIndex == sheet->destructiveButtonIndex()) {
    ComposeService::shared().keepMailDraft(to_, subject_, std::nullopt);
    return finishWithResult(MailComposeResult::Cancelled);
  }
  // Kept for the next composer of this mail, with what is known of it.
  if (!ComposeService::shared().keepMailDraft(to_, subject_, ComposeService::MailDraft{messageBody(), unsure_}))
    return showNotice(kDraftNotSaved);  // nothing is dropped: the composer stays as it was
  finishWithResult(MailComposeResult::Saved);
}

void MailComposeViewController::finishWithResult(MailComposeResult result) {
  finished_ = true;
  if (result == MailComposeResult::Sent) {
    ComposeService::shared().outbox.push_back(
        {"mail", to_, subject_, messageBody(), attachmentsSent_.value_or(attachments_.size())});
    ComposeService::shared().keepMailDraft(to_, subject_, std::nullopt);  // the draft went
  }
  std::optional<std::string> error;
  if (result == MailComposeResult::Failed) error = "The mail could not be sent.";
  auto keep = mailComposeDelegate.lockLife();
  if (auto* d = mailComposeDelegate.get()) d->didFinishWithResult(this, result, error);
}

}  // namespace kit::device
