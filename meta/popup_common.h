#pragma once
// Small pieces the lobby's reward popups share: showing, enabling, the UI atlas, the clock,
// payloads for the rule hooks, the granted reward's page and the lobby's red-dot signal.
#include "core/json.h"
#include "core/lua/value.h"
#include "core/platform_utils.h"
#include "engine/game_object.h"
#include "engine/ui/selectable.h"
#include "gamedata/date.h"

#include <string>
#include <string_view>
#include <vector>

namespace meta {

void SetShown(engine::GameObject* obj, bool shown);
void SetEnabled(engine::ui::Selectable* button, bool enabled);
std::string UiAtlasName();
gamedata::DateTime NowUtc();
// The time from now to the moment, as the countdown texts take it (negative once passed).
moxa::TimeSpan TimeUntil(gamedata::DateTime moment);
// A JSON payload as the rule hooks take it; an empty handle for anything but a non-empty list.
lua::Table ToLuaPayload(const moxa::JSONNode& payload);
// Grants the JSON payload; the granted records or null.
moxa::JSONNode GrantJson(const moxa::JSONNode& payload);
// The "UI"/"RedDot" signal the lobby redraws its dots on.
void SendRedDot();
// Comma-joined elements ("" gives none); and back.
std::vector<std::string> SplitList(std::string_view text);
std::string JoinList(const std::vector<std::string>& items);
// Destroys every child of the object at once.
void ClearChildren(engine::GameObject* parent);

}  // namespace meta

#include "engine/object.h"

#include <functional>

namespace meta {

// A slow-update routine: runs the step every `seconds` of real time, from one interval on, under the
// owner and the tag, until StopSlowUpdate of that owner and tag or until the owner goes. A tag
// belongs to its owner: another owner's routines of the same tag go on.
inline constexpr float kSlowUpdateSeconds = 0.25f;
void StartSlowUpdate(engine::Object* owner, const std::string& tag, std::function<void()> step,
                     float seconds = kSlowUpdateSeconds);
void StopSlowUpdate(engine::Object* owner, const std::string& tag);

}  // namespace meta
