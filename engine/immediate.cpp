/*
 * Counts drawing calls into one shared stats record and, in RenderFrame, raises the camera event
 * for the cameras of the loaded scenes. Passes, flushes and finished blocks are counted wherever
 * they occur, vertices only between Begin and End.
 */
#include "engine/immediate.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/rendering.h"
#include "engine/runtime.h"

#include <vector>

namespace engine {

namespace {
GL::Stats g_stats;
bool g_inBlock = false;

void CollectCameras(GameObject* g, std::vector<Ref<Camera>>& out) {
  // An inactive object ends the walk here, so its whole subtree is left out, whatever the
  // children's own flags say.
  if (!g->activeSelf()) return;
  for (auto& c : g->components())
    if (auto* cam = dynamic_cast<Camera*>(c.get()); cam && cam->enabled()) out.emplace_back(cam);
  for (auto& child : g->children()) CollectCameras(child.get(), out);
}
}  // namespace

bool GL::SetPass(const Material&, int pass) {
  if (pass < 0) return false;
  ++g_stats.passes;
  return true;
}

void GL::PushMatrix() { ++g_stats.matrixDepth; }

void GL::PopMatrix() {
  if (g_stats.matrixDepth == 0) {
    Log::Error("<GL.PopMatrix> Matrix stack is empty.");
    return;
  }
  // The projection lasts until the stack is empty: after two pushes and LoadOrtho, the first pop
  // leaves depth 1 with ortho still true, the second clears it.
  if (--g_stats.matrixDepth == 0) g_stats.ortho = false;
}

void GL::LoadOrtho() { g_stats.ortho = true; }

void GL::Begin(Mode) { g_inBlock = true; }

void GL::End() {
  if (!g_inBlock) {
    Log::Error("<GL.End> End without Begin.");
    return;
  }
  g_inBlock = false;
  ++g_stats.primitives;
}

void GL::Color(engine::Color) {}
void GL::TexCoord2(float, float) {}

void GL::Vertex3(float, float, float) {
  if (g_inBlock) ++g_stats.vertices;
}

void GL::Flush() { ++g_stats.flushes; }

const GL::Stats& GL::stats() { return g_stats; }

void GL::ResetStats() {
  g_stats = {};
  g_inBlock = false;
}

Event<Camera*>& RenderPipelineManager::beginCameraRendering() {
  static auto* event = new Event<Camera*>("RenderPipelineManager.beginCameraRendering");  // lives for the process
  return *event;
}

void RenderPipelineManager::RenderFrame() {
  auto& event = beginCameraRendering();
  if (event.Empty()) return;
  std::vector<Ref<Camera>> cameras;
  for (Scene* s : Runtime::Get().scenes().LoadedScenes())
    for (GameObject* root : s->GetRootGameObjects()) CollectCameras(root, cameras);
  // Handlers may destroy or disable cameras, so each gathered ref is resolved and checked again
  // just before its own call.
  for (auto& cam : cameras)
    if (Camera* c = cam.Get(); c && c->isActiveAndEnabled()) event.Invoke(c);
}

}  // namespace engine
