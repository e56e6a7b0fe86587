/*
 * Names the HUD, button, effect and popup classes twice: once in the engine's type registry and
 * once for Lua. Each entry ties a string to a C++ member, so the strings are a contract with
 * whatever looks members up by name, and renaming a C++ member does not require changing its
 * string. The two functions do not call each other, and each has its own run-once flag. The lists
 * differ on purpose of use: the registry side holds mostly references and tuning values, while the
 * Lua side adds operations, running state and the Instance getters. A member needed on both sides
 * has to be entered in both.
 */
#include "battle/hud_registration.h"

#include "battle/battle_buttons.h"
#include "battle/battle_effects.h"
#include "battle/combat_hud.h"
#include "battle/defeat_advice.h"
#include "battle/game_start.h"
#include "battle/progress_bar.h"
#include "battle/ui_factory.h"
#include "core/lua/bind.h"
#include "engine/material.h"
#include "engine/ragdoll.h"
#include "engine/reflection.h"
#include "engine/rendering.h"
#include "engine/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/view.h"
#include "world/actor.h"
#include "world/agent.h"
#include "world/kosmos.h"

#include <mutex>

// Fills the registry the first time it is called; later calls return without touching it. If the
// body throws, std::call_once leaves the flag unset, so the next call starts again from the first
// Register.
void RegisterHudComponentTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto& r = engine::TypeRegistry::Get();
    // Minimum, Maximum and Progress are properties, not fields, because their setters also mark
    // the bar for redrawing. SetProgress clamps to the bounds held at that moment, so the bounds
    // must be set first: with the range still 0 to 1, a progress of 5 is stored as 1, and raising
    // Maximum afterwards does not bring the 5 back.
    r.Register<ProgressBar>()
        .Field("TierBadgePrefab", &ProgressBar::TierBadgePrefab)
        .Field("Mask", &ProgressBar::Mask)
        .Property("Minimum", &ProgressBar::Minimum, &ProgressBar::SetMinimum)
        .Property("Maximum", &ProgressBar::Maximum, &ProgressBar::SetMaximum)
        .Property("Progress", &ProgressBar::Progress, &ProgressBar::SetProgress);
    // SetRange passes its bounds on to the two child bars and skips a reference that is empty.
    // NegativeProgressBar and PositiveProgressBar therefore have to be filled in before Range is
    // set, or the children keep their old bounds.
    r.Register<DominationBar>()
        .Field("LosingBadge", &DominationBar::LosingBadge)
        .Field("WinningBadge", &DominationBar::WinningBadge)
        .Field("NegativeProgressBar", &DominationBar::NegativeProgressBar)
        .Field("PositiveProgressBar", &DominationBar::PositiveProgressBar)
        .Property("Range", &DominationBar::Range, &DominationBar::SetRange)
        .Property("Progress", &DominationBar::Progress, &DominationBar::SetProgress);
    r.Register<AffixIcon>()
        .Field("Icon", &AffixIcon::Icon)
        .Field("Stacks", &AffixIcon::Stacks)
        .Field("DefaultIcon", &AffixIcon::DefaultIcon);
    r.Register<PrecisHUD>()
        .Field("AffixIconPrefab", &PrecisHUD::AffixIconPrefab)
        .Field("UIRoot", &PrecisHUD::UIRoot)
        .Field("Health", &PrecisHUD::Health)
        .Field("Guard", &PrecisHUD::Guard)
        .Field("Affixes", &PrecisHUD::Affixes)
        .Field("Anchor", &PrecisHUD::Anchor);
    r.Register<CombatText>()
        .Field("EffectRectTransform", &CombatText::EffectRectTransform)
        .Field("TextMesh", &CombatText::TextMesh)
        .Field("DisappearDelay", &CombatText::DisappearDelay)
        .Field("Anchor", &CombatText::Anchor)
        .Field("AnchorOffset", &CombatText::AnchorOffset)
        .Field("Camera", &CombatText::Camera)
        .Field("Canvas", &CombatText::Canvas);
    // These six fields are listed again for Lua in RegisterHudLuaExports; a change to one list
    // does not reach the other.
    r.Register<CombatHUD>()
        .Field("Canvas", &CombatHUD::Canvas)
        .Field("Kosmos", &CombatHUD::Kosmos)
        .Field("DefaultHeight", &CombatHUD::DefaultHeight)
        .Field("DefaultTextPrefab", &CombatHUD::DefaultTextPrefab)
        .Field("DamageTextPrefab", &CombatHUD::DamageTextPrefab)
        .Field("HealTextPrefab", &CombatHUD::HealTextPrefab);
    r.Register<FakeTalkingBox>()
        .Field("box", &FakeTalkingBox::box)
        .Field("downTriangle", &FakeTalkingBox::downTriangle)
        .Field("content", &FakeTalkingBox::content)
        .Field("boxPopOutTime", &FakeTalkingBox::boxPopOutTime);
    // Test is entered here for lookup by name in the registry and again in the Lua class, which
    // offers none of these fields.
    r.Register<Turntable>()
        .Field("sting", &Turntable::sting)
        .Field("turnTable", &Turntable::turnTable)
        .Field("rewardImage", &Turntable::rewardImage)
        .Field("finalRewardImage", &Turntable::finalRewardImage)
        .Field("finalRewardAmountDisplayText", &Turntable::finalRewardAmountDisplayText)
        .Field("moveToZeroTime", &Turntable::moveToZeroTime)
        .Field("spinTime", &Turntable::spinTime)
        .Field("popoutTime", &Turntable::popoutTime)
        .Field("rewardDisplayTime", &Turntable::rewardDisplayTime)
        .Field("round", &Turntable::round)
        .Field("scaleNumbers", &Turntable::scaleNumbers)
        .Field("testEnemyPos", &Turntable::testEnemyPos)
        .Method("Test", &Turntable::Test);
    // BulletAddforceForward is a member of RagdollHit here, while the next registration uses the
    // same word for a component type of its own.
    r.Register<RagdollHit>()
        .Field("BulletAddforceForward", &RagdollHit::BulletAddforceForward)
        .Field("shootCooldown", &RagdollHit::shootCooldown);
    r.Register<BulletAddforceForward>().Field("Power", &BulletAddforceForward::Power);
    // The second template argument names moxa::Kosmos as the base, matching the Base call that
    // RegisterBattleLuaExports makes for the same class.
    r.Register<GameStart, moxa::Kosmos>()
        .Field("Shockwave", &GameStart::Shockwave)
        .Field("CameraFeedback", &GameStart::CameraFeedback)
        .Field("EliteMaterial", &GameStart::EliteMaterial)
        .Field("wireframeMaterial", &GameStart::wireframeMaterial);
    // The string "SkillBtn" is bound to the member SkillBtnObject. Inside the class the plain name
    // already means the class itself, so the C++ member is called something else while the
    // registered name stays short. Whoever searches for the string must look for the other name in
    // the code.
    r.Register<SkillBtn>()
        .Field("Icon", &SkillBtn::Icon)
        .Field("CdMask", &SkillBtn::CdMask)
        .Field("Cd", &SkillBtn::Cd)
        .Field("Bg4", &SkillBtn::Bg4)
        .Field("SkillBtn", &SkillBtn::SkillBtnObject)
        .Method("_BtnSkillClick", &SkillBtn::_BtnSkillClick);
    r.Register<ChangeHeroBtn>()
        .Field("CdMask", &ChangeHeroBtn::CdMask)
        .Field("Cd", &ChangeHeroBtn::Cd)
        .Method("_BtnClick", &ChangeHeroBtn::_BtnClick);
    // As with SkillBtn, the registered name equals the class name and the C++ member carries the
    // suffix Object.
    r.Register<GuardianAttackBtn>()
        .Field("CdMask", &GuardianAttackBtn::CdMask)
        .Field("Cd", &GuardianAttackBtn::Cd)
        .Field("GuardianAttackBtn", &GuardianAttackBtn::GuardianAttackBtnObject)
        .Method("_BtnClick", &GuardianAttackBtn::_BtnClick);
    using A = AutoAttackControl;
    // The skill id tables, SkillCd and IsAutoAttack are left out here and offered to scripts only,
    // whereas the icon, tab and layer references are registered only here.
    r.Register<A>()
        .Field("AutoAttackUsed", &A::AutoAttackUsed)
        .Field("GuardianAttackBtn", &A::GuardianAttackBtn)
        .Field("SkillBtn", &A::SkillBtn)
        .Field("CurrentHeroIcon", &A::CurrentHeroIcon)
        .Field("CurrentHeroIconUIAnimator", &A::CurrentHeroIconUIAnimator)
        .Field("SkillBtnTab1", &A::SkillBtnTab1)
        .Field("SkillBtnTab2", &A::SkillBtnTab2)
        .Field("SkillBtnTab3", &A::SkillBtnTab3)
        .Field("SkillBtnLayer1", &A::SkillBtnLayer1)
        .Field("SkillBtnLayer2", &A::SkillBtnLayer2)
        .Field("SkillBtnLayer3", &A::SkillBtnLayer3)
        .Field("CurrentHeroPos", &A::CurrentHeroPos)
        .Method("_AutoAttack", &A::_AutoAttack);
    // DeathReward and LoseAdvise have no Lua class in RegisterHudLuaExports, so their button
    // handlers are reachable by name through this registry alone.
    r.Register<DeathReward>()
        .Field("Btn", &DeathReward::Btn)
        .Field("Content", &DeathReward::Content)
        .Method("_BtnClick", &DeathReward::_BtnClick);
    r.Register<LoseAdvise>()
        .Field("TutorialTrain", &LoseAdvise::TutorialTrain)
        .Field("TutorialTalent", &LoseAdvise::TutorialTalent)
        .Field("TutorialSummon", &LoseAdvise::TutorialSummon)
        .Method("_BtnTrain", &LoseAdvise::_BtnTrain)
        .Method("_BtnTalent", &LoseAdvise::_BtnTalent)
        .Method("_BtnSummon", &LoseAdvise::_BtnSummon)
        .Method("_BtnCloseMe", &LoseAdvise::_BtnCloseMe);
    auto factory = r.Register<UIFactory>();
// The list macro applies this one to each template name. The # operator turns the name into the
// string, so an entry Foo becomes factory.Field("Foo", &UIFactory::Foo). The trailing semicolon
// makes each expansion a statement of its own, which is why factory is kept in a variable instead
// of being chained.
#define MOXA_UI_FACTORY_REGISTER(name) factory.Field(#name, &UIFactory::name);
    MOXA_UI_FACTORY_TEMPLATES(MOXA_UI_FACTORY_REGISTER)
#undef MOXA_UI_FACTORY_REGISTER
  });
}

// Adds the script classes once per process, under a flag separate from the one for component
// types, so either function may run first. RegisterBattleLuaExports calls it after its own block.
void RegisterHudLuaExports() {
  static std::once_flag once;
  std::call_once(once, [] {
    using H = CombatHUD;
    // Scripts know a style only by the strings given here. A style added to the C++ enum needs its
    // own Value line before a script can name it for InsertText.
    lua::Enum<H::TextStyle>("CombatHUD.TextStyle")
        .Value("Default", H::TextStyle::Default)
        .Value("Critical", H::TextStyle::Critical)
        .Value("Damage", H::TextStyle::Damage)
        .Value("DOT", H::TextStyle::DOT)
        .Value("Evade", H::TextStyle::Evade)
        .Value("Heal", H::TextStyle::Heal)
        .Value("Miss", H::TextStyle::Miss)
        .Value("Poison", H::TextStyle::Poison)
        .Value("Resist", H::TextStyle::Resist);
    // InsertText goes through a lambda that fixes the arguments to agent, link, text and style, in
    // that order. The C++ call takes link before text as well, and the lambda hands no result back
    // to the script.
    lua::EngineClass<H>("CombatHUD")
        .Method("RegisterAgent", &H::RegisterAgent)
        .Method("InsertText", [](H& h, moxa::Agent* agent, const std::string& link, const std::string& text,
                                 H::TextStyle style) { h.InsertText(agent, link, text, style); })
        .Method("InsertNumber", &H::InsertNumber)
        .Field("Canvas", &H::Canvas)
        .Field("Kosmos", &H::Kosmos)
        .Field("DefaultHeight", &H::DefaultHeight)
        .Field("DefaultTextPrefab", &H::DefaultTextPrefab)
        .Field("DamageTextPrefab", &H::DamageTextPrefab)
        .Field("HealTextPrefab", &H::HealTextPrefab);
    // Scripts should set Maximum before AppendTier: a badge is placed from the maximum at the time
    // of the call, and a later change of Maximum does not move it. TierBadgePrefab and Mask are
    // not offered to scripts.
    lua::EngineClass<ProgressBar>("ProgressBar")
        .Property("Minimum", &ProgressBar::Minimum, &ProgressBar::SetMinimum)
        .Property("Maximum", &ProgressBar::Maximum, &ProgressBar::SetMaximum)
        .Property("Progress", &ProgressBar::Progress, &ProgressBar::SetProgress)
        .Method("AppendTier", &ProgressBar::AppendTier)
        .Method("ClearTiers", &ProgressBar::ClearTiers);
    lua::EngineClass<DominationBar>("DominationBar")
        .Property("Range", &DominationBar::Range, &DominationBar::SetRange)
        .Property("Progress", &DominationBar::Progress, &DominationBar::SetProgress);
    using G = GameStart;
    // Uses SharedClass where the component classes around it use EngineClass. Scripts get the
    // colour accessors and nothing else of the material.
    lua::SharedClass<engine::Material>("Engine.Material")
        .Method("GetColor", &engine::Material::GetColor)
        .Method("SetColor", &engine::Material::SetColor);
    // RegisterBattleLuaExports describes the same C++ class under the same script name, with its
    // base, Instance and the stage operations. This part holds the boss, camera, material and
    // effect calls, so look in both places before adding a member.
    lua::EngineClass<G>("GameStart")
        .Field("Shockwave", &G::Shockwave)
        .Field("EliteMaterial", &G::EliteMaterial)
        .Field("wireframeMaterial", &G::wireframeMaterial)
        .Method("BossShow", &G::BossShow)
        .Method("BossEnter", &G::BossEnter)
        .Method("BossExit", &G::BossExit)
        .Method("BossAttackHit", &G::BossAttackHit)
        .Method("BossRagdollEnable", &G::BossRagdollEnable)
        .Method("BossHit", &G::BossHit)
        .Method("BossDie", &G::BossDie)
        .Method("PlayFeedbacks", &G::PlayFeedbacks)
        .Method("SlowMotion", &G::SlowMotion)
        .Method("ScaleGameobject", &G::ScaleGameobject)
        .Method("MaterialFlash", &G::MaterialFlash)
        .Method("MoveCameraToPos", &G::MoveCameraToPos)
        .Method("ShowFxAtPos", &G::ShowFxAtPos)
        .Method("ShowGameObject", &G::ShowGameObject)
        .Method("DrawSphere", &G::DrawSphere)
        .Method("_BtnTestClick", &G::_BtnTestClick)
        .Method("testFunc", &G::testFunc)
        .Static("testStaticFunc", &G::testStaticFunc)
        .Method("PrintNumber", &G::PrintNumber);
    // The battle script attaches effects to an actor's model.
    lua::EngineClass<moxa::Agent>("MOXA.Agent").ReadOnly("gameObject", [](const moxa::Agent& a) {
      return a.gameObject();
    });
    lua::EngineClass<Turntable>("Turntable").Method("Test", &Turntable::Test);
    // Scripts get the actions only; the cooldown and the bullet reference stay on the registry
    // side.
    lua::EngineClass<RagdollHit>("RagdollHit")
        .Method("Shoot", &RagdollHit::Shoot)
        .Method("Die", &RagdollHit::Die)
        .Method("EnableRagdollAnimator", &RagdollHit::EnableRagdollAnimator)
        .Method("DisableRagdollAnimator", &RagdollHit::DisableRagdollAnimator);
    using A = AutoAttackControl;
    // Makes a getter and a setter for one lua::Table member. The member pointer is captured by
    // value because the parameter m is gone by the time a script calls either closure. The setter
    // replaces the whole member with the table it is given.
    auto table = [](lua::Table A::*m) {
      return std::pair{[m](A& a) { return a.*m; }, [m](A& a, const lua::Table& t) { a.*m = t; }};
    };
    // The first name of each pair reads and the second writes; swapping them would not fit the
    // Property calls below, which take the getter first.
    auto [id1Get, id1Set] = table(&A::HeroSkillId1);
    auto [id2Get, id2Set] = table(&A::HeroSkillId2);
    auto [id3Get, id3Set] = table(&A::HeroSkillId3);
    auto [cdGet, cdSet] = table(&A::SkillCd);
    // Instance is a lambda, so the current A::Instance is looked up when it runs and not at
    // registration. Its return type is written out so that scripts receive a plain pointer taken
    // from the Ref.
    lua::EngineClass<A>("AutoAttackControl")
        .StaticReadOnly("Instance", []() -> A* { return A::Instance.Get(); })
        .Field("AutoAttackUsed", &A::AutoAttackUsed)
        .Field("GuardianAttackBtn", &A::GuardianAttackBtn)
        .Field("SkillBtn", &A::SkillBtn)
        .Property("HeroSkillId1", id1Get, id1Set)
        .Property("HeroSkillId2", id2Get, id2Set)
        .Property("HeroSkillId3", id3Get, id3Set)
        .Property("SkillCd", cdGet, cdSet)
        .Field("IsAutoAttack", &A::IsAutoAttack)
        .Field("CurrentHeroPos", &A::CurrentHeroPos)
        .Method("BuildSkillBtn", &A::BuildSkillBtn)
        .Method("ChangeHero", &A::ChangeHero)
        .Method("_AutoAttack", &A::_AutoAttack)
        .Method("CheckGuardianExist", &A::CheckGuardianExist);
    // SkillId, SkillOrder, CdLeft and isCounting are the button's running values and do not appear
    // in the registry entry, which holds its visual parts.
    lua::EngineClass<SkillBtn>("SkillBtn")
        .Field("SkillId", &SkillBtn::SkillId)
        .Field("SkillOrder", &SkillBtn::SkillOrder)
        .Field("CdLeft", &SkillBtn::CdLeft)
        .Field("isCounting", &SkillBtn::isCounting)
        .Method("_BtnSkillClick", &SkillBtn::_BtnSkillClick);
    // UpdateCd is offered here but not in the registry, while _BtnClick is entered in both.
    lua::EngineClass<ChangeHeroBtn>("ChangeHeroBtn")
        .StaticReadOnly("Instance", []() -> ChangeHeroBtn* { return ChangeHeroBtn::Instance.Get(); })
        .Method("UpdateCd", &ChangeHeroBtn::UpdateCd)
        .Method("_BtnClick", &ChangeHeroBtn::_BtnClick);
    lua::EngineClass<GuardianAttackBtn>("GuardianAttackBtn")
        .StaticReadOnly("Instance", []() -> GuardianAttackBtn* { return GuardianAttackBtn::Instance.Get(); })
        .Method("_BtnClick", &GuardianAttackBtn::_BtnClick);
    auto factory = lua::EngineClass<UIFactory>("UIFactory");
    factory.StaticReadOnly("Instance", []() -> UIFactory* { return UIFactory::Instance.Get(); });
// Runs over the same name list as the registry side, so a template added to that list becomes
// visible to both without further edits here.
#define MOXA_UI_FACTORY_EXPORT(name) factory.Field(#name, &UIFactory::name);
    MOXA_UI_FACTORY_TEMPLATES(MOXA_UI_FACTORY_EXPORT)
#undef MOXA_UI_FACTORY_EXPORT
  });
}
