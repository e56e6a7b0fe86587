/*
 * Shows a translated text on the component's game object. Start schedules StartTrans after Delay;
 * StartTrans splits Key into a name and a suffix, looks the name up in Table and sets the text.
 */
#include "gamedata/trans.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "gamedata/game_data.h"
#include "gamedata/text.h"

void Trans::Start() {
  if (Table.empty()) Table = kDefaultTable;
  // Tested again when the call runs, as the component may be gone by then.
  engine::Ref<Trans> self(this);
  engine::Tweens::DelayedCall(
      this, Delay,
      [self] {
        if (self) self->StartTrans();
      },
      true);
}

// "Level[ 5]" gives the name "Level" and the suffix " 5". Key keeps only the name, so a second run
// shows no suffix.
void Trans::StartTrans() {
  std::string key(gamedata::Trim(Key));
  std::string name = key, suffix;
  if (auto open = key.find('['); open != std::string::npos) {
    name = std::string(gamedata::Trim(std::string_view(key).substr(0, open)));
    // What follows "[" without the closing "]"; a key ending in "[" has none.
    if (open + 1 < key.size()) suffix = key.substr(open + 1, key.size() - open - 2);
  }
  Key = name;
  if (name.empty()) return;
  tran = GameData::GetTrans(name, Table);
  if (tran.empty()) {
    engine::Log::Warning("===找不到翻譯字串：" + name);
    return;
  }
  if (auto* text = gameObject()->GetComponent<engine::ui::Text>())
    text->SetText(tran + suffix);
  else
    engine::Log::Warningf("<Trans> {} has no text component to show {}", gameObject()->name, name);
}
