// The scene root's factory: actors, drones, statics and effects from templates.
#include "core/asset_source.h"
#include "core/engine_extensions.h"
#include "core/nexus.h"
#include "engine/animator.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/navigation/steering.h"
#include "engine/routine.h"
#include "engine/runtime.h"
#include "engine/template_find.h"
#include "world/actor.h"
#include "world/drone.h"
#include "world/dynamo.h"
#include "world/fabrik.h"
#include "world/fx.h"
#include "world/layers.h"

#include <algorithm>
#include <limits>

namespace moxa {

namespace {

// An animator that has this state gets no end arranged by CreateFX; one without it is watched and
// its effect destroyed.
constexpr const char* kIdle = "Idle";

// A holder for a model: an empty object named like it on the layer.
engine::GameObject* MakeHolder(const std::string& name, moxa::Layer layer) {
  // The holder takes the pose and the components while the model hangs below it, so scaling the
  // model does not scale the holder.
  engine::GameObject* holder = engine::GameObject::Create(name);
  holder->SetLayer(static_cast<int>(layer));
  return holder;
}

}  // namespace

// ---- effects ----

moxa::FX* Fabrik::CreateFX(const std::string& asset, engine::Transform* anchor, const engine::Vector3& position,
                           const engine::Quaternion& rotation) {
  engine::GameObject* proto = engine::FindTemplate(asset);
  // Null without a log line here, unlike CreateActor, so the caller has to test the result.
  if (!proto) return nullptr;
  bool attach = false;
  engine::Vector3 offset(0);
  // Read from the template before copying, because these settings decide where the copy goes. A
  // template without the component counts as not attached, with a zero offset.
  if (auto* settings = proto->GetComponent<moxa::FX>()) {
    // Link narrows the anchor to a descendant of that name; when none is found the anchor itself
    // stays in use.
    if (anchor)
      if (engine::Transform* link = TransformExtension::FindChildByRecursion(anchor, settings->Link)) anchor = link;
    attach = settings->Attach;
    offset = settings->Offset;
  }
  engine::GameObject* copy;
  // Only this case uses the position and rotation passed in. The offset is turned with the effect:
  // position (10, 0, 0), a half turn about y and offset (0, 0, 1) give (10, 0, -1).
  if (!anchor) {
    copy = engine::Instantiate(*proto, position + rotation * offset, rotation);
    copy->SetParent(FX.Get(), false);
  } else if (attach) {
    // As a child of the anchor the copy moves with it, so the offset is set in the anchor's space
    // and the template's own rotation gives way to none.
    copy = engine::Instantiate(*proto, anchor->gameObject());
    copy->transform()->localPosition = offset;
    copy->transform()->localRotation = engine::Quaternion(1, 0, 0, 0);
  } else {
    // The anchor's pose is read once; the copy then lives under FX and does not follow the anchor.
    copy = engine::Instantiate(*proto, anchor->position() + anchor->rotation() * offset, anchor->rotation());
    copy->SetParent(FX.Get(), false);
  }
  // On a template without FX this adds one with default values, so Duration is 0 and Loop is false
  // below.
  moxa::FX* fx = copy->GetOrAddComponent<moxa::FX>();
  if (auto* viz = copy->GetComponent<VizTrait>()) copy->transform()->localScale = engine::Vector3(viz->scale);

  engine::Animator* animator = copy->GetComponentInChildren<engine::Animator>(true);
  if (!animator) {
    // A looping effect without an animator gets no end here and lasts until something such as
    // DestroyFX removes it.
    if (!fx->Loop) {
      // The bound is the smallest positive float, so this means a Duration above zero. FX::Update
      // runs the action once the age reaches it.
      if (fx->Duration >= std::numeric_limits<float>::denorm_min()) {
        // Held as a Ref and looked up again at expiry, since the object may have been destroyed
        // earlier by another path.
        engine::Ref<engine::GameObject> self(copy);
        fx->ExpirationAction = [self] {
          if (engine::GameObject* g = self.Get()) engine::Destroy(g);
        };
      } else {
        // Only logged: the effect is still returned, with no end arranged for it.
        engine::Log::Error(std::string(kNonTerminable) + asset + " being instantiated.");
      }
    }
  } else if (!AnimatorExtension::HasState(*animator, 0, kIdle)) {
    // The animator decides the end here and Duration is not consulted: the routine destroys the
    // copy once its flag is down.
    engine::StartRoutine(this, DestroyWhenFxInactive(animator, copy));
  }
  return fx;
}

void Fabrik::DestroyFX(moxa::FX* fx) {
  if (fx && fx->gameObject()) engine::Destroy(fx->gameObject());
}

void Fabrik::SetFXPlaybackDuration(moxa::FX* fx, float seconds) {
  if (fx) fx->SetPlaybackDuration(seconds);
}

// ---- factory ----

Actor* Fabrik::CreateActor(const std::string& asset, const engine::Vector3& position,
                           const engine::Quaternion& rotation, float scale, float radius, const std::string& dynamo) {
  engine::GameObject* proto = engine::FindTemplate(asset);
  if (!proto) {
    engine::Log::Error(std::string(kNoActorTemplate) + asset + ".");
    return nullptr;
  }
  // Created at the origin without rotation, so that the holder's pose alone places the model.
  engine::GameObject* model = engine::Instantiate(*proto, engine::Vector3(0), engine::Quaternion(1, 0, 0, 0));
  model->name = asset;
  engine::GameObject* holder = MakeHolder(asset, moxa::Layer::Actor);
  model->SetParent(holder, false);
  model->transform()->localScale = engine::Vector3(scale);
  holder->SetParent(Actors.Get(), false);
  // Set after parenting, so that the change of parent cannot alter the requested pose.
  holder->transform()->SetPosition(position);
  holder->transform()->SetRotation(rotation);

  // Only the three drivers: a script's name never adds any other component.
  if (Dynamo* driver = AddDynamo(*holder, dynamo))
    driver->SetBodySize(std::max(2 * radius, 2.0f), radius);
  else
    engine::Log::Error(std::string(kInvalidDynamo) + dynamo + ".");

  holder->AddComponent<engine::navigation::PathSeeker>();
  auto* steering = holder->AddComponent<engine::navigation::SteeringAgent>();
  steering->canMove = false;
  steering->radius = radius;
  steering->maxSpeed = 5;
  steering->maxAcceleration = 100;
  steering->slowdownTime = 0;
  steering->slowWhenNotFacingTarget = false;
  // Avoidance is optional and joins only when the root has a simulator at this moment; actors made
  // before one exists are not given the component here.
  if (RvoSimulator()) holder->AddComponent<engine::navigation::AvoidanceAgent>();
  // Added last, when the driver, the seeker and the steering are already on the holder.
  return holder->AddComponent<Actor>();
}

Drone* Fabrik::CreateDrone(const std::string& asset, const engine::Vector3& position,
                           const engine::Quaternion& rotation, const engine::Vector3& scale) {
  engine::GameObject* proto = engine::FindTemplate(asset);
  if (!proto) return nullptr;
  engine::GameObject* holder = MakeHolder(proto->name, moxa::Layer::Drone);
  // Drones placed in the world live under FX, beside the effects, while the other overload hangs
  // them on a parent.
  holder->SetParent(FX.Get(), false);
  holder->transform()->SetPosition(position);
  holder->transform()->SetRotation(rotation);
  engine::GameObject* model = engine::Instantiate(*proto, holder);
  // Scale goes on the model alone, so the Drone component's own object stays unscaled by it.
  model->transform()->localScale = scale;
  return holder->GetOrAddComponent<Drone>();
}

Drone* Fabrik::CreateDrone(const std::string& asset, engine::Transform* parent, const engine::Vector3& scale) {
  engine::GameObject* proto = engine::FindTemplate(asset);
  if (!proto) return nullptr;
  engine::GameObject* holder = MakeHolder(proto->name, moxa::Layer::Drone);
  // A null parent is allowed and leaves the holder without one.
  holder->SetParent(parent ? parent->gameObject() : nullptr, false);
  holder->transform()->localPosition = engine::Vector3(0);
  engine::GameObject* model = engine::Instantiate(*proto, holder);
  model->transform()->localScale = scale;
  return holder->GetOrAddComponent<Drone>();
}

engine::GameObject* Fabrik::CreateStatic(const std::string& asset, const engine::Vector3& position,
                                         const engine::Quaternion& rotation) {
  engine::GameObject* proto = engine::FindTemplate(asset);
  if (!proto) return nullptr;
  engine::GameObject* copy = engine::Instantiate(*proto, position, rotation);
  // Parenting to Statics is left out of the asynchronous variant, whose callback receives an
  // unparented copy.
  copy->SetParent(Statics.Get(), false);
  return copy;
}

void Fabrik::CreateStaticAsync(const std::string& asset, const engine::Vector3& position,
                               const engine::Quaternion& rotation, std::function<void(engine::GameObject*)> callback) {
  // Paired with EndAsyncRequest in the completion, which is reached only while the root still
  // exists.
  BeginAsyncRequest();
  // The load can outlast the scene, so the completion holds a Ref. Once the root is gone, nothing
  // is instantiated and the callback is not called.
  engine::Ref<Fabrik> self(this);
  Nexus::Instance().LoadAssetAsync(
      asset, std::string(asset_type::kPrefab),
      [self, asset, position, rotation, callback = std::move(callback)](std::optional<std::string> found) {
        Fabrik* root = self.Get();
        if (!root) return;  // the scene went meanwhile
        root->EndAsyncRequest([&] {
          // The load's result only tells whether the asset was found; the template itself is
          // looked up by name again.
          engine::GameObject* proto = found ? engine::FindTemplate(asset) : nullptr;
          engine::GameObject* copy = proto ? engine::Instantiate(*proto, position, rotation) : nullptr;
          if (!copy) engine::Log::Error(std::string(kNoStatic) + asset);
          // Runs on failure too, with null, so that a caller counting arrivals such as
          // LoadMapAsync still reaches its end.
          if (callback) callback(copy);
        });
      });
}

}  // namespace moxa
