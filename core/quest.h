#pragma once
// MOXA.Quest and MOXA.QuestHub: the scripts' quests. A quest wraps its script definition with
// typed reads (each read from the definition at every access) and two states backed by the
// player's account: collected (the journal entry under the quest's id is above 0, so it is
// saved with the account) and collectible (not yet collected to 1 and its requirement holds).
// Without an "Account" in the sandbox a quest is neither collected nor collectible, and
// marking it collected changes nothing.
//
// The hub is the process-wide registry of quests by id, with an index by category built on
// the first GetQuests after a change. The maps it hands out are the index's own: the same
// objects until the next successful AddQuest.
#include "core/lua/value.h"
#include "engine/event.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace moxa {

class Quest {
 public:
  static constexpr const char* kID = "ID";
  static constexpr const char* kOrder = "Order";
  static constexpr const char* kCategory = "Category";
  static constexpr const char* kGroup = "Group";
  static constexpr const char* kPrefab = "Prefab";
  static constexpr const char* kTitle = "Title";
  static constexpr const char* kDescription = "Description";
  static constexpr const char* kAuto = "Auto";
  static constexpr const char* kPin = "Pin";
  static constexpr const char* kPrerequisite = "Prerequisite";
  static constexpr const char* kRequirement = "Requirement";
  static constexpr const char* kPayload = "Payload";

  Quest() = default;
  Quest(const Quest&) = delete;
  Quest& operator=(const Quest&) = delete;

  engine::Event<> OnChanged{"MOXA.Quest.OnChanged"};

  const lua::Table& Definition() const { return _definition; }
  void SetDefinition(lua::Table definition) { _definition = std::move(definition); }

  // Absent keys (or values of another type) read as nothing, 0 or false.
  std::optional<std::string> ID() const { return Text(kID); }
  std::int32_t Order() const { return Int(kOrder); }
  std::optional<std::string> Category() const { return Text(kCategory); }
  std::optional<std::string> Group() const { return Text(kGroup); }
  std::int32_t Prefab() const { return Int(kPrefab); }
  std::optional<std::string> Title() const { return Text(kTitle); }
  std::optional<std::string> Description() const { return Text(kDescription); }
  bool Auto() const { return Flag(kAuto); }
  bool Pin() const { return Flag(kPin); }
  lua::Table Prerequisite() const { return TableAt(kPrerequisite); }
  lua::Table Requirement() const { return TableAt(kRequirement); }
  lua::Table Payload() const { return TableAt(kPayload); }

  bool Collected() const;
  // Whatever the value, the journal entry becomes 1 and OnChanged is raised: nothing clears a
  // collected quest through here.
  void SetCollected(bool value);
  bool Collectible() const;

 private:
  std::optional<std::string> Text(const char* key) const;
  std::int32_t Int(const char* key) const;
  bool Flag(const char* key) const;
  lua::Table TableAt(const char* key) const;

  lua::Table _definition;
};

class QuestHub {
 public:
  using QuestMap = std::map<std::string, std::shared_ptr<Quest>>;

  static const std::shared_ptr<QuestHub>& Instance();

  QuestHub() = default;
  QuestHub(const QuestHub&) = delete;
  QuestHub& operator=(const QuestHub&) = delete;

  // False for a quest without an id or with the id of a registered one.
  bool AddQuest(const std::shared_ptr<Quest>& quest);
  // The quests of the category by id; null when none has it (or for no category).
  std::shared_ptr<const QuestMap> GetQuests(const std::optional<std::string>& category);

 private:
  QuestMap _quests;
  std::optional<std::map<std::string, std::shared_ptr<const QuestMap>>> _questsByCategory;
};

}  // namespace moxa
