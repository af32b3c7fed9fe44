#include "kit/device/MessageComposer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "kit/foundation/Paths.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/Url.h"
#include "kit/ui/Application.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextMeasurer.h"

extern char** environ;

namespace kit::device {

namespace {
// The most of the mail-handler query's answer read (a program's name).
constexpr size_t kMailHandlerAnswerLimit = 4096;
const std::string kCanSendMailSetting = "device.can_send_mail";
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
}

bool ComposeService::desktopHasMailHandler(std::chrono::milliseconds limit) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
  // What it says besides its answer is of no use to the user.
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : kMailHandlerQuery) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // A group of its own, so that what it started ends with it when it is cut short.
  posix_spawnattr_t group;
  posix_spawnattr_init(&group);
  posix_spawnattr_setflags(&group, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&group, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &files, &group, argv.data(), environ);
  posix_spawnattr_destroy(&group);
  posix_spawn_file_actions_destroy(&files);
  ::close(out[1]);
  if (error != 0) {
    ::close(out[0]);
    return false;
  }
  // Its end is waited for, at most limit, reading its answer meanwhile (what
  // it started may hold its output open after it ended); without a handle on
  // its end, the end of its output stands for it.
  const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  std::string answer;
  bool open = true, exited = false, dropped = false;
  // Reads what is there; false once nothing more is (or too much came).
  auto readSome = [&] {
    char buffer[512];
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) return true;
    if (got <= 0) {
      open = false;
      return false;
    }
    if (answer.size() + static_cast<size_t>(got) > kMailHandlerAnswerLimit) {
      dropped = true;  // more than a program's name: no answer
      return false;
    }
    answer.append(buffer, static_cast<size_t>(got));
    return true;
  };
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!dropped && (ended >= 0 ? !exited : open)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready[2] = {{open ? out[0] : -1, POLLIN, 0}, {ended, POLLIN, 0}};
    const int n = left.count() > 0 ? ::poll(ready, 2, static_cast<int>(left.count())) : 0;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      dropped = true;  // not answered in time
      break;
    }
    if (ready[1].revents) exited = true;
    if (ready[0].revents) readSome();
  }
  if (!dropped && open && ::fcntl(out[0], F_SETFL, O_NONBLOCK) == 0)
    while (readSome()) {
    }
  ::close(out[0]);
  if (ended >= 0) ::close(ended);
  // Ours to end: a question not answered in time, or with garbage, is dropped.
  if (dropped) ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (dropped || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  return answer.find_first_not_of(" \t\r\n") != std::string::npos;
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
  constexpr double kBarBottom = 64, kStatusBar = 20, kButtonWidth = 60, kMargin = 12;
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

bool MailComposeViewController::canSendMail() {
  auto& s = ComposeService::shared();
  if (!s.composerAvailable) return false;
  return s.canSendMail ? *s.canSendMail : ComposeService::desktopHasMailHandler();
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
  constexpr double kBarBottom = 64, kStatusBar = 20, kButtonWidth = 60, kMargin = 12, kLine = 36;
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
  cancelButton->setTitleColor(MessageComposeViewController::kSystemTint);
  cancelButton->addAction(
      [self](kit::ui::Control&) {
        if (auto composer = self()) composer->finishWithResult(MailComposeResult::Cancelled);
      },
      kit::ui::ControlEvent::TouchUpInside);
  bar->addSubview(cancelButton);
  sendButton = kit::ui::make<kit::ui::Button>(Rect(W - kButtonWidth, kStatusBar, kButtonWidth, kBarBottom - kStatusBar));
  sendButton->setTitle(MessageComposeViewController::kSendTitle);
  sendButton->setTitleColor(MessageComposeViewController::kSystemTint);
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
}

void MailComposeViewController::viewWillAppear(bool animated) {
  kit::ui::ViewController::viewWillAppear(animated);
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
  for (const auto& button : {sendButton, cancelButton})
    if (button) button->setEnabled(!sending);
  if (!view()) return;
  if (!sending) {
    kit::ui::ProgressOverlay::hideAllOn(view().get(), true);
    return;
  }
  // Said as under way: whether a program took the mail is the system's
  // answer, told when it comes.
  auto busy = kit::ui::ProgressOverlay::showOn(view().get(), true);
  busy->labelText = kHandingOver;
}

void MailComposeViewController::send() {
  if (sending_) return;
  if (bodyTextView) bodyTextView->resignFirstResponder();
  auto& app = kit::ui::Application::shared();
  kit::ui::Application::OpenURLOptions options;
  if (attachmentsGo()) {
    auto files = attachmentFiles();
    if (!files) {
      // What is listed would not go: the mail stays, and the user is told.
      auto notice = kit::ui::ProgressOverlay::showOn(view().get(), true);
      notice->mode = kit::ui::ProgressOverlayMode::Text;
      notice->labelText = kAttachmentsNotWritten;
      notice->removeFromSuperViewOnHide = true;
      notice->hide(true, kNoticeSeconds);
      return;
    }
    options.mailFiles = std::move(*files);
  }
  setSending(true);
  const size_t attached = options.mailFiles.size();
  std::weak_ptr<kit::ui::Responder> weak = weak_from_this();
  app.openURL(mailtoAddress(to_, subject_, messageBody()), options, [weak, attached](bool taken) {
    auto self = std::static_pointer_cast<MailComposeViewController>(weak.lock());
    if (!self) return;
    self->setSending(false);
    // Nothing took it: the composer stays with the mail as written (the
    // system's notice says it was not sent).
    if (!taken) return;
    self->attachmentsSent_ = attached;
    self->finishWithResult(MailComposeResult::Sent);
  });
}

void MailComposeViewController::finishWithResult(MailComposeResult result) {
  if (result == MailComposeResult::Sent)
    ComposeService::shared().outbox.push_back(
        {"mail", to_, subject_, messageBody(), attachmentsSent_.value_or(attachments_.size())});
  std::optional<std::string> error;
  if (result == MailComposeResult::Failed) error = "The mail could not be sent.";
  auto keep = mailComposeDelegate.lockLife();
  if (auto* d = mailComposeDelegate.get()) d->didFinishWithResult(this, result, error);
}

}  // namespace kit::device
