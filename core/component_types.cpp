#include "core/component_types.h"

#include "engine/reflection.h"

#include <mutex>

namespace moxa {

void RegisterComponentTypes() {
  static std::once_flag once;
  std::call_once(once, [] { (void)engine::TypeRegistry::Get(); });
}

}  // namespace moxa
