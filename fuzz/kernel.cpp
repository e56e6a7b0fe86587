// The object JSON form: Kernel::Create from a parsed node; what it makes must write a form that
// makes the same object again.
#include "core/json.h"
#include "core/kernel.h"
#include "engine/json_text.h"
#include "fuzz/harness.h"

#include <stdexcept>

namespace moxa::fuzz {

void KernelForm(std::string_view input) {
  JSONNode node = engine::ParseJson<JSONNode>(input);
  if (node.is_discarded()) return;
  KernelPtr object = Kernel::Create(node);
  if (!object) return;
  JSONNode form;
  try {
    form = object->Serialize();
  } catch (const std::invalid_argument&) {
    return;  // a value with no JSON form (a table past the holes bound): refused, logged
  }
  MOXA_FUZZ_CHECK(form.is_object());
  KernelPtr again = Kernel::Create(form);
  MOXA_FUZZ_CHECK(again != nullptr);
  MOXA_FUZZ_CHECK(again->Serialize() == form);
  MOXA_FUZZ_CHECK(object->Instantiate() != nullptr);
}

}  // namespace moxa::fuzz
