/*
 * Runs the dungeon menu, whose bars redraw themselves on a timer and open the next screen when
 * tapped. A bar writes its mode into the open DungeonList before it makes the level screen,
 * because that screen asks the list which dungeon to show. The elemental bar leaves that choice
 * alone and opens the selection instead. Ticket counts come from EnsuredTicketCount, which the
 * level screen uses too.
 */
#include "battle/dungeon_list.h"

#include "battle/screen_parts.h"
#include "core/account.h"
#include "core/trait.h"
#include "engine/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "shell/lobby.h"

#include <memory>

std::int64_t EnsuredTicketCount(const std::string& code) {
  // An empty code must not become a property of the wallet.
  if (code.empty()) return 0;
  if (auto account = GameData::PlayerAccount()) {
    auto wallet = std::dynamic_pointer_cast<moxa::Trait>(account->Get(moxa::Account::kWallet));
    // Only a missing code is written, so an existing count is never reset.
    if (wallet && !wallet->HasOwnProperty(code)) wallet->SetProperty(code, moxa::TraitValue(std::int64_t{0}));
  }
  return GameData::GetWallet(std::string_view(code));
}

void DungeonList::Awake() {
  Instance = engine::Ref<DungeonList>(this);
  // One lobby panel at a time.
  Global::DestroyGameObjectWithTag(kLobbyTag, gameObject()->name);
}

void DungeonList::Start() { Global::ButtonClick(); }

void DungeonList::OnDestroy() {
  if (Instance.Get() == this) Instance = {};
}

void DungeonList::_BtnCloseMe() {
  Global::ButtonClose();
  Lobby* lobby = Lobby::Instance.Get();
  if (lobby && lobby->UITabDungeonMenu) lobby->UITabDungeonMenu->SetIsOn(false);
  // The tab may not own the panel; it goes either way.
  if (!gameObject()->IsDestroying()) Global::DestroyMe(gameObject());
}

void DungeonBar::Start() {
  engine::Ref<DungeonBar> self(this);
  // The bar polls: the first refresh comes almost at once, then one each second, so a changed
  // ticket count shows within about a second.
  refresh_ = engine::InvokeRepeating(this, kFirstRefresh, kRefreshInterval, [self] {
    if (DungeonBar* bar = self.Get()) bar->Refresh();
  });
}

void DungeonBar::OnDestroy() { engine::CancelInvoke(refresh_); }

void DungeonBar::Refresh() {
  std::string mode(Name(gameMode));
  battle::SetText(Title.Get(), GameData::GetTrans(mode, GameData::kSystemTexts));
  // Modes after dungeon_tower get a title and nothing else; their token layers stay as they are.
  if (static_cast<int>(gameMode) > static_cast<int>(GameMode::dungeon_tower)) return;
  // The three elemental modes share one bar, so the title set above is replaced by a common one
  // and all three tickets are shown. In each branch just one of Token1, Token2 and StringLayer
  // stays visible.
  if (battle::IsElemental(gameMode)) {
    battle::SetText(Title.Get(), GameData::GetTrans(kElementalTitle, GameData::kSystemTexts));
    engine::ui::Image* images[3] = {RequiredImg1.Get(), RequiredImg2.Get(), RequiredImg3.Get()};
    engine::ui::Text* texts[3] = {TokenTxt1.Get(), TokenTxt2.Get(), TokenTxt3.Get()};
    for (int i = 0; i < 3; ++i) {
      battle::SetUiSprite(images[i], kElementalTickets[i]);
      battle::SetText(texts[i], std::to_string(EnsuredTicketCount(kElementalTickets[i])));
    }
    battle::Show(Token2.Get(), true);
    battle::Show(Token1.Get(), false);
    battle::Show(StringLayer.Get(), false);
  } else if (gameMode == GameMode::dungeon_dia || gameMode == GameMode::dungeon_gld ||
             gameMode == GameMode::dungeon_skill) {
    tokenString = GameData::GetGameModeRequiredTicket(gameMode);
    battle::SetUiSprite(RequiredImg.Get(), tokenString);
    battle::SetText(TokenTxt.Get(), std::to_string(EnsuredTicketCount(tokenString)));
    battle::Show(Token1.Get(), true);
    battle::Show(Token2.Get(), false);
    battle::Show(StringLayer.Get(), false);
  } else if (gameMode == GameMode::dungeon_tower) {
    battle::Show(Token1.Get(), false);
    battle::Show(Token2.Get(), false);
    battle::Show(StringLayer.Get(), true);
  }
}

void DungeonBar::_BtnClick() {
  Global::ButtonClick();
  DungeonList* list = DungeonList::Instance.Get();
  if (battle::IsElemental(gameMode)) {
    obj = battle::PlaceOnTop(list ? list->ElementalSelectionPrefab.Get() : nullptr, "", "DungeonBar._BtnClick");
    return;
  }
  // Has to come before the screen is placed, as DungeonLevel::Mode reads it.
  if (list) list->CurrentSelectGameMode = gameMode;
  obj = battle::PlaceOnTop(DungeonLevelPrefab.Get(), kLevelScreen, "DungeonBar._BtnClick");
}
