/*
 * Small helpers shared by the popups: null-tolerant widget switches, comma lists, time left,
 * reward grants and repeating steps. A grant goes from JSON to a Lua table and on to GameData, and
 * comes back as JSON, with null for nothing to grant.
 */
#include "meta/popup_common.h"

#include "core/lua/host.h"
#include "engine/routine.h"
#include "engine/ui/signals.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "shell/common_widgets.h"

#include <chrono>

namespace meta {

void SetShown(engine::GameObject* obj, bool shown) {
  if (obj) obj->SetActive(shown);
}

void SetEnabled(engine::ui::Selectable* button, bool enabled) {
  if (button) Global::SetBtnState(button, enabled ? BtnState::Enable : BtnState::Disable);
}

std::string UiAtlasName() {
  const Global* g = Global::State().Instance.Get();
  return g ? g->UiAtlas.name : "";
}

gamedata::DateTime NowUtc() { return Global::GetTodayDate(); }

moxa::TimeSpan TimeUntil(gamedata::DateTime moment) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(moment - NowUtc()).count();
  // Counts whole milliseconds, so 90 seconds ahead gives 90000 times the ticks of one millisecond;
  // a moment already past gives a negative span.
  return moxa::TimeSpan{ms * (moxa::TimeSpan::kTicksPerSecond / 1000)};
}

lua::Table ToLuaPayload(const moxa::JSONNode& payload) {
  // Anything but a filled array becomes an empty handle, which GrantJson tests to return null
  // without calling GameData.
  if (!payload.is_array() || payload.empty()) return lua::Table();
  return moxa::Lua::Instance().FromJSONString(payload.dump());
}

moxa::JSONNode GrantJson(const moxa::JSONNode& payload) {
  lua::Table table = ToLuaPayload(payload);
  if (!table) return moxa::JSONNode();
  return GameData::GrandPayload(table);
}

void SendRedDot() { engine::ui::Signals::Send(GameData::kRedDotCategory, GameData::kRedDotSignal, ""); }

std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> out;
  // Without this an empty text would give one empty item. Empty items inside a text are kept:
  // "a,,b" gives three.
  if (text.empty()) return out;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    out.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// Items are not escaped, so one holding a comma would come back from SplitList as two.
std::string JoinList(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out;
}

void ClearChildren(engine::GameObject* parent) {
  if (parent) TransformEx::Clear(parent->transform());
}

}  // namespace meta

namespace meta {

namespace {
engine::Routine SlowUpdate(std::function<void()> step, float seconds) {
  for (;;) {
    // Waits before the first step, so a caller that needs the step at once has to run it itself.
    co_await engine::RealSeconds(seconds);
    step();
  }
}
}  // namespace

// Runs until stopped; StopSlowUpdate needs the same owner and tag.
void StartSlowUpdate(engine::Object* owner, const std::string& tag, std::function<void()> step, float seconds) {
  engine::StartRoutine(owner, SlowUpdate(std::move(step), seconds), tag);
}

void StopSlowUpdate(engine::Object* owner, const std::string& tag) { engine::StopRoutines(owner, tag); }

}  // namespace meta
