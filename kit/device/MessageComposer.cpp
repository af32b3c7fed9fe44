#include "kit/device/MessageComposer.h"

#include "kit/foundation/Settings.h"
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

void MailComposeViewController::loadView() {
  using kit::ui::Rect;
  constexpr double kBarBottom = 64, kStatusBar = 20, kButtonWidth = 60, kMargin = 12, kLine = 36, kBodyHeight = 160;
  const auto bounds = kit::ui::Screen::main().bounds();
  const double W = bounds.width();
  auto root = std::make_shared<kit::ui::View>(bounds);
  root->backgroundColor = kit::ui::Color::whiteColor();
  auto bar = kit::ui::make<kit::ui::View>(Rect(0, 0, W, kBarBottom));
  bar->backgroundColor = kit::ui::Color::white(0.97);
  titleLabel = kit::ui::make<kit::ui::Label>(Rect(kButtonWidth, kStatusBar, W - 2 * kButtonWidth, kBarBottom - kStatusBar));
  titleLabel->textAlignment = kit::ui::TextAlignment::Center;
  bar->addSubview(titleLabel);
  // The buttons finish the composer while it lives (its view may outlast it).
  std::weak_ptr<kit::ui::Responder> weak = weak_from_this();
  auto finish = [weak](MailComposeResult result) {
    return [weak, result](kit::ui::Control&) {
      if (auto self = std::static_pointer_cast<MailComposeViewController>(weak.lock())) self->finishWithResult(result);
    };
  };
  cancelButton = kit::ui::make<kit::ui::Button>(Rect(0, kStatusBar, kButtonWidth, kBarBottom - kStatusBar));
  cancelButton->setTitle(MessageComposeViewController::kCancelTitle);
  cancelButton->setTitleColor(MessageComposeViewController::kSystemTint);
  cancelButton->addAction(finish(MailComposeResult::Cancelled), kit::ui::ControlEvent::TouchUpInside);
  bar->addSubview(cancelButton);
  sendButton = kit::ui::make<kit::ui::Button>(Rect(W - kButtonWidth, kStatusBar, kButtonWidth, kBarBottom - kStatusBar));
  sendButton->setTitle(MessageComposeViewController::kSendTitle);
  sendButton->setTitleColor(MessageComposeViewController::kSystemTint);
  sendButton->addAction(finish(MailComposeResult::Sent), kit::ui::ControlEvent::TouchUpInside);
  bar->addSubview(sendButton);
  root->addSubview(bar);
  double y = kBarBottom;
  auto line = [&](double height) {
    auto label = kit::ui::make<kit::ui::Label>(Rect(kMargin, y, W - 2 * kMargin, height));
    label->numberOfLines = 0;
    root->addSubview(label);
    y += height;
    auto rule = kit::ui::make<kit::ui::View>(Rect(kMargin, y - 0.5, W - kMargin, 0.5));
    rule->backgroundColor = kit::ui::Color::white(0.85);
    root->addSubview(rule);
    return label;
  };
  toLabel = line(kLine);
  subjectLabel = line(kLine);
  attachmentsLabel = line(kLine);
  bodyLabel = line(kBodyHeight);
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
  bodyLabel->setText(body_);
}

void MailComposeViewController::finishWithResult(MailComposeResult result) {
  if (result == MailComposeResult::Sent)
    ComposeService::shared().outbox.push_back({"mail", to_, subject_, body_, attachments_.size()});
  std::optional<std::string> error;
  if (result == MailComposeResult::Failed) error = "The mail could not be sent.";
  auto keep = mailComposeDelegate.lockLife();
  if (auto* d = mailComposeDelegate.get()) d->didFinishWithResult(this, result, error);
}

}  // namespace kit::device
