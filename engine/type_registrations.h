#pragma once
// The engine's own component types, registered with the reflection registry by area;
// RegisterEngineTypes (engine/reflection.cpp) calls each once.
namespace engine {

class TypeRegistry;

void RegisterUiTypes(TypeRegistry& r);          // canvases, graphics, selectables, layout: ui/ui_registration.cpp
void RegisterAnimationTypes(TypeRegistry& r);   // tweens, animator, particles: animation_registration.cpp
void RegisterAudioTypes(TypeRegistry& r);       // audio sources: audio.cpp
void RegisterPoolTypes(TypeRegistry& r);        // object pools: pool.cpp
void RegisterRenderingTypes(TypeRegistry& r);   // cameras, lights, renderers: rendering.cpp
void RegisterPhysicsTypes(TypeRegistry& r);     // colliders, rigid bodies, motors: physics/physics_types.cpp
void RegisterNavigationTypes(TypeRegistry& r);  // path finder, steering, avoidance: navigation/navigation_types.cpp
void RegisterShakerTypes(TypeRegistry& r);      // the camera shaker: camera_shaker.cpp
void RegisterCameraRigTypes(TypeRegistry& r);   // the camera's target group: camera_target_group.cpp
void RegisterLifetimeTypes(TypeRegistry& r);    // objects that remove themselves: auto_destroy.cpp
void RegisterVideoTypes(TypeRegistry& r);       // the video player stand-in: platform/video_player.cpp

}  // namespace engine
