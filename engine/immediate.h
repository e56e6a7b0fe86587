#pragma once
// Immediate-mode drawing as the render pipeline's camera callbacks use it, and the callback
// itself. Headless nothing is drawn: every pass, primitive, vertex and flush is counted, so
// code and tests read back what would have been drawn.
//
//   auto token = engine::RenderPipelineManager::beginCameraRendering().Subscribe([](engine::Camera* c) {
//     engine::GL::PushMatrix();
//     engine::GL::LoadOrtho();
//     engine::GL::Begin(engine::GL::Mode::TriangleStrip);
//     engine::GL::Vertex3(0, 0, 0); ...
//     engine::GL::End();
//     engine::GL::PopMatrix();
//   });
#include "engine/event.h"
#include "engine/math.h"

#include <cstdint>

namespace engine {

class Camera;
class Material;

class GL {
 public:
  enum class Mode { Triangles, TriangleStrip, Quads, Lines, LineStrip };

  struct Stats {
    std::int64_t passes = 0;      // material passes activated
    std::int64_t primitives = 0;  // Begin .. End blocks
    std::int64_t vertices = 0;
    std::int64_t flushes = 0;
    int matrixDepth = 0;  // pushes not yet popped
    bool ortho = false;   // an orthographic projection is loaded
  };

  // Activates a pass of the material for what follows; false for a pass below 0.
  static bool SetPass(const Material& material, int pass);
  static void PushMatrix();
  // A pop without a push is logged and ignored.
  static void PopMatrix();
  static void LoadOrtho();
  static void Begin(Mode mode);
  // Ends the block begun last; an End without a Begin is logged and ignored.
  static void End();
  static void Color(engine::Color c);
  static void TexCoord2(float x, float y);
  static void Vertex3(float x, float y, float z);
  static void Flush();

  static const Stats& stats();
  static void ResetStats();
};

class RenderPipelineManager {
 public:
  // Raised once a frame, after LateUpdate, for every enabled camera on an active object of
  // the loaded scenes; the cameras are gathered only while someone listens.
  static Event<Camera*>& beginCameraRendering();
  // The runtime's render step.
  static void RenderFrame();
};

}  // namespace engine
