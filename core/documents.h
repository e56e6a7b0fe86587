#pragma once
// Template and scene documents served from the loaded archives: templates ("prefab") from the
// asset archives in manifest order, scenes from the scene archives in manifest order.
#include "core/nexus.h"
#include "engine/template.h"

namespace moxa {

// A source for engine::Templates::SetSource reading through `nexus`, which must outlive it.
engine::DocumentSource ArchiveDocuments(const Nexus& nexus);

}  // namespace moxa
