/*
 * Ties a drawer's subscription to the camera rendering event to its enabled state, with a nonzero
 * token_ meaning subscribed.
 */
#include "engine/shapes.h"

#include "engine/immediate.h"
#include "engine/rendering.h"

namespace engine {

ShapeDrawer::~ShapeDrawer() {
  if (token_) RenderPipelineManager::beginCameraRendering().Unsubscribe(token_);
}

void ShapeDrawer::OnEnable() {
  if (token_) return;
  // The handler holds a Ref instead of a raw pointer and skips the draw when Get() yields null.
  token_ = RenderPipelineManager::beginCameraRendering().Subscribe([self = Ref<ShapeDrawer>(this)](Camera* camera) {
    if (ShapeDrawer* d = self.Get()) d->DrawShapes(camera);
  });
}

void ShapeDrawer::OnDisable() {
  if (token_) RenderPipelineManager::beginCameraRendering().Unsubscribe(token_);
  token_ = 0;
}

}  // namespace engine
