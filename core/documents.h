#pragma once
// Template and scene documents served from the loaded archives: templates ("prefab") from the
// asset archives in manifest order, scenes from the scene archives in manifest order.
#include "core/nexus.h"
#include "engine/animator_controller.h"
#include "engine/template.h"

namespace moxa {

// A source for engine::Templates::SetSource reading through `nexus`, which must outlive it.
engine::DocumentSource ArchiveDocuments(const Nexus& nexus);

// A loader for engine::AnimatorController::SetLoader: the "controller" asset of that name from
// the process-wide asset source (core/asset_source.h) as it stands at each call. A document that
// does not parse is logged with the asset's name and gives null.
engine::AnimatorController::Loader ArchiveControllers();

}  // namespace moxa
