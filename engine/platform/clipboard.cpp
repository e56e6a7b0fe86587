/*
 * Keeps one process-wide clipboard: the caller's own if one was set, otherwise a local one created
 * on first use and again after a reset.
 */
#include "engine/platform/clipboard.h"

namespace engine::platform {

namespace {
std::shared_ptr<Clipboard>& Slot() {
  static auto* slot = new std::shared_ptr<Clipboard>();  // lives for the whole process
  return *slot;
}
}  // namespace

Clipboard& Clipboard::Instance() {
  auto& slot = Slot();
  if (!slot) slot = std::make_shared<LocalClipboard>();
  return *slot;
}

void Clipboard::SetInstance(std::shared_ptr<Clipboard> clipboard) { Slot() = std::move(clipboard); }

}  // namespace engine::platform
