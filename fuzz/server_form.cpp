// The server's form reader: a URL-encoded body as it comes; what it reads, encoded again by the
// client's encoder, must read back the same.
#include "engine/http.h"
#include "fuzz/harness.h"
#include "server/form.h"

namespace moxa::fuzz {

void ServerForm(std::string_view input) {
  std::string error;
  auto form = server::Form::ParseUrlEncoded(input, error);
  if (!form) {
    MOXA_FUZZ_CHECK(!error.empty());
    return;
  }
  engine::FormFields fields(form->fields().begin(), form->fields().end());
  for (const auto& [name, value] : fields) {
    MOXA_FUZZ_CHECK(!name.empty());
    bool duplicated = false;
    const std::string* found = form->Find(name, duplicated);
    MOXA_FUZZ_CHECK(found != nullptr);
  }
  auto again = server::Form::ParseUrlEncoded(engine::EncodeForm(fields), error);
  MOXA_FUZZ_CHECK(again && again->fields() == form->fields());
}

}  // namespace moxa::fuzz
