#include "core/email/Mailer.h"

#include "core/common/NotBuilt.h"

namespace wq {

void Mailer::SetSender(std::string_view, std::string_view) {
    RaiseNotBuilt("Mailer", "SetSender");
}
void Mailer::AddRecipient(std::string_view, std::string_view) {
    RaiseNotBuilt("Mailer", "AddRecipient");
}
void Mailer::Subject(std::string_view) {
    RaiseNotBuilt("Mailer", "Subject");
}
void Mailer::BodyText(std::string_view) {
    RaiseNotBuilt("Mailer", "BodyText");
}
void Mailer::AddBodyText(std::string_view) {
    RaiseNotBuilt("Mailer", "AddBodyText");
}
bool Mailer::SendWithoutSite() {
    RaiseNotBuilt("Mailer", "SendWithoutSite");
}
bool Mailer::SendTestMail() {
    RaiseNotBuilt("Mailer", "SendTestMail");
}
std::string Mailer::Error() const {
    return {};
}

} // namespace wq
