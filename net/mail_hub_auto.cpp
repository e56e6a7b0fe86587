#include "net/mail_hub.h"

namespace moxa {

void MailHub::AutoMailPart(std::int64_t) {}

}  // namespace moxa
