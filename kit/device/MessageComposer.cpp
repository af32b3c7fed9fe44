#include "kit/device/MessageComposer.h"

#include "kit/foundation/Settings.h"
#include "kit/foundation/Url.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"

namespace kit::device {

ComposeService& ComposeService::shared() {
  static ComposeService service;
  return service;
}

ComposeService::ComposeService() { reset(); }

void ComposeService::reset() {
  auto& s = kit::Settings::shared();
  composerAvailable = true;
  canSendText = s.boolean("device.can_send_text", false);
  canSendMail = s.boolean("device.can_send_mail", false);
  outbox.clear();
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
  return s.composerAvailable && s.canSendMail;
}

void MailComposeViewController::setMessageBody(const std::string& body, bool isHTML) {
  body_ = body;
  isHTML_ = isHTML;
  if (bodyTextView) bodyTextView->setText(body);
}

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
  auto rule = [&] {
    auto line = kit::ui::make<kit::ui::View>(Rect(kMargin, y - 0.5, W - kMargin, 0.5));
    line->backgroundColor = kit::ui::Color::white(0.85);
    root->addSubview(line);
  };
  auto line = [&] {
    auto label = kit::ui::make<kit::ui::Label>(Rect(kMargin, y, W - 2 * kMargin, kLine));
    root->addSubview(label);
    y += kLine;
    rule();
    return label;
  };
  toLabel = line();
  subjectLabel = line();
  attachmentsLabel = line();
  // The body takes the rest of the screen; a tap there starts writing.
  bodyTextView = kit::ui::make<kit::ui::TextView>(Rect(kMargin, y, W - 2 * kMargin, bounds.height() - y - kMargin));
  bodyTextView->font = kit::ui::Font::systemFontOfSize(16);
  bodyTextView->setText(body_);
  root->addSubview(bodyTextView);
  setView(root);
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
  attachmentsLabel->hidden = attachments_.empty();
}

void MailComposeViewController::send() {
  if (bodyTextView) bodyTextView->resignFirstResponder();
  const bool handed = kit::ui::Application::shared().openURL(mailtoAddress(to_, subject_, messageBody()));
  finishWithResult(handed ? MailComposeResult::Sent : MailComposeResult::Failed);
}

void MailComposeViewController::finishWithResult(MailComposeResult result) {
  if (result == MailComposeResult::Sent)
    ComposeService::shared().outbox.push_back({"mail", to_, subject_, messageBody(), attachments_.size()});
  std::optional<std::string> error;
  if (result == MailComposeResult::Failed) error = "The mail could not be sent.";
  auto keep = mailComposeDelegate.lockLife();
  if (auto* d = mailComposeDelegate.get()) d->didFinishWithResult(this, result, error);
}

}  // namespace kit::device
