#include "kit/device/MessageComposer.h"

#include "kit/foundation/Settings.h"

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

bool MailComposeViewController::canSendMail() {
  auto& s = ComposeService::shared();
  return s.composerAvailable && s.canSendMail;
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
