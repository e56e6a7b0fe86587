/*
 * Two presenters that record what the game data asks of them. The lobby one answers with pointers
 * a test sets beforehand and counts header redraws. The reward one appends each call to a list, in
 * call order, for the test to read back.
 */
#pragma once
// What the game data hands the lobby and the reward screens, recorded for the tests.
#include "core/json.h"
#include "engine/game_object.h"
#include "gamedata/lobby_link.h"
#include "gamedata/reward_screens.h"

#include <string>
#include <utility>
#include <vector>

namespace engine {
class AudioSource;
}

namespace moxa::test {

class RecordingLobby : public LobbyLink::Presenter {
 public:
  engine::GameObject* CanvasTop() override { return top; }
  engine::GameObject* CanvasTopDownFixed() override { return fixed; }
  engine::AudioSource* BgAudio() override { return music; }
  void UpdateHeaderNumber() override { ++headerRedraws; }
  // Null until a test sets them, and not owned: nothing here deletes the objects.
  engine::GameObject* top = nullptr;
  engine::GameObject* fixed = nullptr;
  engine::AudioSource* music = nullptr;
  int headerRedraws = 0;
};

class RecordingRewardScreens : public RewardScreens::Presenter {
 public:
  struct Icon {
    engine::GameObject* icon;
    std::string type, content;
    int amount;
  };
  // The granted node is copied into the list, so the record does not depend on the caller's node
  // living on.
  void SetPageData(engine::GameObject* page, const JSONNode& granted) override { pages.emplace_back(page, granted); }
  void SetIcon(engine::GameObject* icon, const std::string& type, const std::string& content, int amount) override {
    icons.push_back({icon, type, content, amount});
  }
  std::vector<std::pair<engine::GameObject*, JSONNode>> pages;
  std::vector<Icon> icons;
};

}  // namespace moxa::test
