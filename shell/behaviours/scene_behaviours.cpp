/*
 * Gives scene and screen objects small behaviours of their own: showing and hiding, delayed or
 * varied sound, animation help, timed removal and clean-up at load. Most do their work in Awake or
 * Start, or when a button or animation event calls them; the few that must watch time, input or an
 * animation do so in Update. Delays go through engine::Invoke with the component as owner, and
 * callbacks that touch another object look it up again when they fire. Two hiding components share
 * the helpers that stop particles and deactivate an object later.
 */
#include "shell/behaviours/scene_behaviours.h"

#include "engine/input.h"
#include "engine/log.h"
#include "engine/navigation/steering.h"
#include "engine/particles.h"
#include "engine/random.h"
#include "engine/routine.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "gamedata/parse.h"
#include "shell/sounds.h"

#include <algorithm>

namespace {

using engine::GameObject;
using engine::Log;

// Searches the whole subtree on each call; AnimatorEvents keeps the answers from its Awake, while
// ObjOnOff asks anew at each Hide.
bool HasParticles(const GameObject& obj) { return !obj.GetComponentsInChildren<engine::ParticleSystem>(true).empty(); }

// Lets the live particles of every system under `root` finish, children included.
void StopEmitting(const GameObject& root, bool logEach) {
  for (auto* ps : root.GetComponentsInChildren<engine::ParticleSystem>(true)) {
    if (logEach) Log::Info(std::string(ObjOnOff::kShrinkLog) + ps->gameObject()->name);
    ps->Stop(true, engine::ParticleStopBehavior::StopEmitting);
  }
}

// Deactivates the object `delay` seconds later, on this component's clock.
void DeactivateLater(engine::Component* owner, engine::Ref<GameObject> obj, float delay, std::string_view log) {
  // The object may be destroyed during the wait, so it is looked up when the timer fires. The log
  // text is copied because a view could dangle by then.
  engine::Invoke(owner, delay, [obj, log = std::string(log)] {
    if (GameObject* g = obj.Get()) {
      g->SetActive(false);
      Log::Info(log + g->name);
    }
  });
}

}  // namespace

// ---- AnimatorEvents ----

void AnimatorEvents::Awake() {
  hasParticles.clear();
  for (auto& ref : Pos) {
    GameObject* g = ref.Get();
    // An empty reference still adds an entry, so that hasParticles[i] keeps describing Pos[i].
    hasParticles.push_back(g && HasParticles(*g));
    if (g) g->SetActive(false);
  }
}

void AnimatorEvents::ShowObj(const std::string& actionType) {
  Log::Info(std::string(kShowObjLog) + actionType);
  auto comma = actionType.find(',');
  std::optional<std::int32_t> index;
  if (comma != std::string::npos) index = gamedata::TryParseInt(std::string_view(actionType).substr(0, comma));
  // A text without a comma leaves the index empty and fails here too. The sign is checked before
  // the cast, which would turn -1 into a huge number.
  if (!index || *index < 0 || static_cast<std::size_t>(*index) >= Pos.size()) {
    Log::Error(std::string(kBadAction) + "\"" + actionType + "\"");
    return;
  }
  // For "2,hide" the comma is at 1, the index is 2 and the word is "hide"; a further comma ends
  // the word, so "2,hide,x" means the same. "2," gives an empty word, which matches nothing.
  std::string_view rest = std::string_view(actionType).substr(comma + 1);
  std::string_view word = rest.substr(0, rest.find(','));
  auto i = static_cast<std::size_t>(*index);
  GameObject* element = Pos[i].Get();
  if (!element) return;
  if (word == "show") {
    element->SetActive(true);
  } else if (word == "hide") {
    // The flags date from Awake: an element added to Pos later has none and is hidden at once.
    if (i >= hasParticles.size() || !hasParticles[i]) {
      element->SetActive(false);
      return;
    }
    StopEmitting(*gameObject(), false);
    DeactivateLater(this, Pos[i], kHideAfter, kHiddenLog);
  }
}

// ---- AudioDelayPlayer ----

void AudioDelayPlayer::Awake() {
  if (engine::AudioSource* source = audioSource.Get()) {
    // Leaves the moment of playing to Start, and makes it a single run.
    source->playOnAwake = false;
    source->loop = false;
  }
}

void AudioDelayPlayer::Start() {
  if (!audioSource) return;
  if (Delay <= 0) {
    audioSource->Play();
    return;
  }
  engine::Invoke(this, Delay, [source = audioSource] {
    if (engine::AudioSource* s = source.Get()) s->Play();
  });
}

// ---- AudioRandomVolumePitch ----

void AudioRandomVolumePitch::Awake() {
  auto* source = GetComponent<engine::AudioSource>();
  // A looping or disabled source keeps its template's volume and pitch.
  if (!source || !source->enabled() || source->loop) return;
  // Above 0.7 the lower end passes the upper one: the draw is between the two either way.
  float a = std::max(source->volume - 0.5f, 0.1f), b = 0.2f;
  // Volume 1 draws between 0.2 and 0.5; volume 0.6 or less draws between 0.1 and 0.2.
  source->volume = engine::Random::Range(std::min(a, b), std::max(a, b));
  source->pitch = engine::Random::Range(source->pitch - 0.3f, source->pitch + 0.3f);
}

// ---- BoneAttachTo ----

std::vector<BoneAttachTo::Group> BoneAttachTo::Groups() {
  // The groups hold references to the fields, so a parent stored through one in Awake is still
  // there when Update builds the list again. Their order matches attached_.
  return {{gameobjectFrom1, gameobjectTo1, Offset1, gameobjectParent1},
          {gameobjectFrom2, gameobjectTo2, Offset2, gameobjectParent2},
          {gameobjectFrom3, gameobjectTo3, Offset3, gameobjectParent3}};
}

void BoneAttachTo::Awake() {
  animator = engine::Ref<engine::Animator>(GetComponent<engine::Animator>());
  // The bones move under a controller only after it is given back.
  if (animator) {
    runtimeAnimatorController = animator->runtimeAnimatorController();
    animator->SetController(nullptr);
  }
  auto groups = Groups();
  for (std::size_t i = 0; i < groups.size(); ++i) {
    GameObject* from = groups[i].from.Get();
    GameObject* to = groups[i].to.Get();
    // An incomplete group stays unattached, and attached_ keeps Update from moving it later.
    if (!from || !to) continue;
    // The parent must be noted before SetParent replaces it; the offset comes after, since a local
    // position is measured from the new parent.
    groups[i].parent = engine::Ref<GameObject>(from->parent());
    from->SetParent(to, true);
    from->transform()->localPosition = groups[i].offset;
    attached_[i] = true;
  }
  if (animator) animator->SetController(runtimeAnimatorController);
}

void BoneAttachTo::Update() {
  if (StopUpdate || DeathName.empty() || !animator) return;
  animatorinfo = animator->GetCurrentAnimatorClipInfo(0);
  current_animation = animatorinfo.empty() ? std::string() : animatorinfo.front().name;
  // DeathName is compared with a clip's name here and passed to Play as a state's name below, so
  // the clip and the state must share it.
  if (current_animation != DeathName) return;
  // Makes the release happen once; later updates return at their first line.
  StopUpdate = true;
  // As in Awake, the controller is off while the objects change parents. The death state is then
  // started by name once it is back.
  animator->SetController(nullptr);
  auto groups = Groups();
  for (std::size_t i = 0; i < groups.size(); ++i) {
    GameObject* from = groups[i].from.Get();
    if (attached_[i] && from) from->SetParent(groups[i].parent.Get(), true);
    attached_[i] = false;
  }
  animator->SetController(runtimeAnimatorController);
  animator->Play(DeathName);
}

// ---- PlayRandomAnimationStartFrame ----

void PlayRandomAnimationStartFrame::Awake() {
  if (!transform()) {
    Log::Error(std::string(kNoTransform));
    return;
  }
  auto* animator = GetComponent<engine::Animator>();
  if (!animator) {
    Log::Error(std::string(kNoAnimator));
    return;
  }
  // Checked first, so a misspelt or empty AnimName ends in a log line instead of a Play call.
  if (!animator->isInitialized() || !animator->HasState(0, engine::StringToHash(AnimName))) {
    Log::Error("Animator is not initialized or the state " + AnimName + " does not exist!");
    return;
  }
  animator->Play(AnimName, 0, engine::Random::Range(0.0f, 1.0f));
}

// ---- UISpriteAnimation ----

void UISpriteAnimation::Awake() {
  m_Image = engine::Ref<engine::ui::Image>(GetComponent<engine::ui::Image>());
  if (playOnAwake)
    Play();
  else if (m_Image)
    m_Image->SetEnabled(false);
}

void UISpriteAnimation::Play() {
  if (m_Image) m_Image->SetEnabled(true);
  // Play on a running animation starts it over. Sprite 1 appears after `fps` updates, not at once.
  m_Index = 1;
  m_Frame = 0;
  m_Play = true;
}

void UISpriteAnimation::Stop() {
  if (m_Image) m_Image->SetEnabled(false);
  m_Index = 0;
  m_Frame = 0;
  m_Play = false;
}

void UISpriteAnimation::Update() {
  if (!m_Play) return;
  if (sprites.empty() || !m_Image) {
    // Logged once, not on each update. m_Play stays set, so the animation starts as soon as it has
    // sprites and an image.
    if (!warned_) Log::Error(std::string(kNoSprites) + gameObject()->GetPath());
    warned_ = true;
    return;
  }
  if (++m_Frame < fps) return;
  m_Frame = 0;
  // With 3 sprites and fps 6, sprite 1 comes at update 6, sprite 2 at 12 and the completion event
  // at 18. A loop then shows sprite 0 at 24, so the last sprite stays for 12 updates.
  if (m_Index < static_cast<int>(sprites.size())) {
    m_Image->SetSprite(sprites[static_cast<std::size_t>(m_Index)].name);
    ++m_Index;
    return;
  }
  m_Index = 0;
  engine::Ref<UISpriteAnimation> self(this);
  onAnimationComplete.Invoke();
  // A handler may have destroyed this component, so no member may be touched before this check.
  if (!self) return;
  // Wins over loop: with both set, the object goes after the first run.
  if (destroyOnEnd) {
    engine::Destroy(gameObject());
  } else if (!loop) {
    if (m_Image) m_Image->SetEnabled(false);
    m_Play = false;
  }
}

// ---- ClickEvent ----

void ClickEvent::Start() {
  // Plays the click as a flat 2D sound, the same wherever the source stands.
  if (ClickAudioSource) ClickAudioSource->spatialBlend = 0;
}

void ClickEvent::Update() {
  if (!engine::Input::GetMouseButtonDown(0)) return;
  auto hits = engine::ui::RaycastAll(engine::Input::mousePosition());
  if (hits.empty()) return;
  // Just the first hit counts. One named "Viewport" is logged but makes no sound.
  const std::string& name = hits.front().gameObject->name;
  Log::Info(std::string(kClickedLog) + name);
  if (name != kViewport && ClickAudioSource) ClickAudioSource->Play();
}

// ---- ObjOnOff ----

void ObjOnOff::Show(engine::Ref<GameObject> obj) {
  if (!obj) return;
  Log::Info(std::string(kShowLog) + obj->name);
  obj->SetActive(true);
}

void ObjOnOff::HideNow(engine::Ref<GameObject> obj) {
  if (!obj) return;
  Log::Info(std::string(kHideNowLog) + obj->name);
  obj->SetActive(false);
}

void ObjOnOff::Hide(engine::Ref<GameObject> obj) {
  if (!obj) return;
  Log::Info(std::string(kHideLog) + obj->name);
  if (!HasParticles(*obj)) {
    obj->SetActive(false);
    return;
  }
  StopEmitting(*gameObject(), true);
  DeactivateLater(this, obj, kHideAfter, kHiddenLog);
}

// ---- HideThisTimed ----

void HideThisTimed::Awake() {
  if (hideInTime == 0) gameObject()->SetActive(false);
}

// Set anew at each enabling, so an object shown again gets its full time.
void HideThisTimed::OnEnable() { DestoryTime = engine::Time::time() + hideInTime; }

void HideThisTimed::Update() {
  // Zero acts at creation alone: such an object stays when it is activated later.
  if (hideInTime != 0 && engine::Time::time() > DestoryTime) gameObject()->SetActive(false);
}

// ---- HideGameobject ----

void HideGameobject::Awake() {
  // A UI object is placed by its anchored position, others in world space. Either way it stays
  // active and its components keep running.
  if (engine::RectTransform* r = engine::ui::RectOf(gameObject())) {
    Log::Info(std::string(kRectLog));
    r->SetAnchoredPosition({kFar, kFar});
  } else {
    transform()->SetPosition({kFar, kFar, kFar});
  }
}

// ---- DestroyObject ----

void DestroyObject::DestroyThis(engine::Ref<GameObject> obj) {
  if (GameObject* g = obj.Get()) engine::Destroy(g);
}

// ---- BtnCloseMe ----

void BtnCloseMe::_BtnCloseMe() {
  shell::ButtonClose();
  engine::Destroy(gameObject());
}

// ---- DestroySceneThisTimed ----

void DestroySceneThisTimed::Awake() {
  // Kept for Start, which then sets no timer for a missing name.
  named_ = !sceneName.empty();
  if (!named_) {
    Log::Error(std::string(kNoSceneName));
    return;
  }
  // Zero or less unloads here, and Start skips the same values, so the scene isn't unloaded twice.
  if (destroyTime <= 0) Unload();
}

void DestroySceneThisTimed::Start() {
  if (!named_ || destroyTime <= 0) return;
  DestoryTime = engine::Time::realtimeSinceStartup() + destroyTime;
  // The final argument selects real time, so a paused game doesn't delay the unloading.
  // DestoryTime records the due time; the timer doesn't read it.
  engine::Invoke(
      this, destroyTime, [this] { Unload(); }, true);
}

void DestroySceneThisTimed::Unload() const {
  auto& scenes = engine::Runtime::Get().scenes();
  // The scene may already be gone when the timer fires.
  if (scenes.GetSceneByName(sceneName)) scenes.UnloadScene(sceneName);
}

// ---- RemoveEnemyCharacterPro, RemoveHeroCharacterPro ----

namespace {
template <typename T>
T* NavigationPart(GameObject* obj) {
  return obj ? obj->GetComponent<T>() : nullptr;
}
}  // namespace

void RemoveEnemyCharacterPro::Start() {
  engine::Invoke(this, kDelay, [this] {
    // The parent is read when the timer fires, so a change of parent during the wait counts.
    GameObject* parent = gameObject()->parent();
    auto* agent = NavigationPart<engine::navigation::SteeringAgent>(parent);
    // An enemy without an agent keeps its seeker; the hero version below removes each
    // independently.
    if (!agent) return;
    engine::Destroy(agent);
    if (auto* seeker = NavigationPart<engine::navigation::PathSeeker>(parent)) engine::Destroy(seeker);
  });
}

void RemoveHeroCharacterPro::Start() {
  engine::Invoke(this, kDelay, [this] {
    GameObject* parent = gameObject()->parent();
    if (auto* agent = NavigationPart<engine::navigation::SteeringAgent>(parent)) engine::Destroy(agent);
    if (auto* seeker = NavigationPart<engine::navigation::PathSeeker>(parent)) engine::Destroy(seeker);
  });
}

// ---- EnsureEventSystem ----

void EnsureEventSystem::Awake() {
  // Gathers all systems before destroying any, so the scene walk isn't disturbed. Scene and root
  // order decide which one comes first and stays.
  std::vector<engine::ui::EventSystem*> systems;
  for (engine::Scene* s : engine::Runtime::Get().scenes().LoadedScenes())
    for (GameObject* root : s->GetRootGameObjects())
      for (auto* es : root->GetComponentsInChildren<engine::ui::EventSystem>()) systems.push_back(es);
  if (systems.size() <= 1) return;
  for (std::size_t i = 1; i < systems.size(); ++i) engine::Destroy(systems[i]->gameObject());
}

// ---- EnableRectMaskAtRuntime ----

void EnableRectMaskAtRuntime::Awake() {
  if (engine::ui::RectMask2D* mask = RectMask2D.Get()) mask->SetEnabled(true);
}

// ---- ResetPositionRotationScale ----

void ResetPositionRotationScale::Awake() {
  engine::Transform* t = transform();
  engine::RectTransform* r = t->AsRect();
  if (ResetPosition) {
    t->localPosition = engine::Vector3(0);
    if (r) {
      // Zero offsets put the rect's edges on its anchors, so this resets its size as well as its
      // position.
      r->SetAnchoredPosition({0, 0});
      r->SetOffsetMax({0, 0});
      r->SetOffsetMin({0, 0});
    }
  }
  if (ResetRotation) {
    t->localRotation = engine::math::Identity();
    if (r) r->SetRotation(engine::math::Identity());
  }
  if (ResetScale) t->localScale = engine::Vector3(1);
}
