#pragma once
// GameData: the game-data service every screen calls. It reads the rule data (the scripts'
// "tbl_" tables, the "loca_" text tables and the configuration "tbl_config") and reads and
// changes the player's account. Its operations are static and fall into families, each in a
// file of its own (game_data_<family>.cpp); its state lives in GameData::State() and in the
// families' GameContext::Family<T>() (gamedata/context.h).
//
// Failures are results, never exceptions: a missing table, row or value gives null, nothing,
// "" or 0 with a log line (the error log for faults of the downloaded data or of the
// caller's arguments, the info log for traces). Rows come out as new JSON nodes that the
// caller owns; nothing is cached. Every static member is visible to the scripts under its own
// name (gamedata/lua_exports.cpp), and the component publishes itself as the script global
// "GameData" when it starts. Main thread only.
#include "core/json.h"
#include "core/lua/value.h"
#include "core/platform_utils.h"
#include "engine/component.h"
#include "engine/log.h"
#include "engine/math.h"
#include "gamedata/enums.h"
#include "gamedata/parse.h"
#include "net/web_api_mail.h"
#include "net/web_api_news.h"
#include "net/web_api_profile.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {
class GameObject;
}
namespace engine::ui {
class Text;
}

namespace moxa {
class Account;
class FilteredCollection;
class Kernel;
class Trait;
class TraitValue;
using KernelPtr = std::shared_ptr<Kernel>;
}  // namespace moxa

// One owned chest, as GameData::GetAllChest lists it.
struct ChestInfo {
  std::string Identifier;  // the instance's identifier
  std::string Id;          // its template id: the chest's row in "tbl_chest_base" and its drop table
  int BD = 0;              // acquired, Unix seconds
  int QTY = 0;
  std::string WaitTime, OpenTime, UnlockTime, WatchAdTime;
};

class GameData : public engine::Component {
  ENGINE_COMPONENT(GameData)
 public:
  static constexpr const char* kScriptGlobal = "GameData";
  static constexpr const char* kConfigTable = "tbl_config";
  static constexpr const char* kConfigColumn = "value";
  static constexpr const char* kHeroTable = "tbl_hero_base";
  static constexpr const char* kEnemyTable = "tbl_enemy_base";
  static constexpr const char* kSystemTexts = "loca_system";
  static constexpr const char* kHeroNames = "loca_hero_name";

  // The item tables the boot scene makes templates of (TraitLoad), in that order.
  static constexpr std::array<const char*, 11> kItemTables = {
      "tbl_hero_base",  "tbl_helmet_base",   "tbl_armor_base",   "tbl_accessory_base",
      "tbl_fairy_base", "tbl_guardian_base", "tbl_tower_base",   "tbl_weapon_base",
      "tbl_magic_base", "tbl_album_base",    "tbl_shopitem_base"};
  static constexpr const char* kHeaderSignal = "LobbyHeader";
  static constexpr const char* kReloadSignal = "Reload";
  static constexpr const char* kChestTable = "tbl_chest_base";
  static constexpr const char* kChestType = "Chest";
  static constexpr const char* kChestSignal = "Chest";
  static constexpr const char* kWinningChest = "WinningChest";

  struct Statics {
    engine::Ref<GameData> Instance;
    // The owned items of one "TYPE" each: live views of the account, replaced by
    // UpdateCollection; null before its first call.
    std::shared_ptr<moxa::FilteredCollection> guardianCollection, magicCollection, albumCollection, heroCollection,
        towerCollection, weaponCollection, helmetCollection, armorCollection, accessoryCollection;
  };
  static Statics& State();

  // Makes the account's fatal save message the "data_error" text of "loca_system" in the
  // current language, a fatal save clear AccountProfiles, and the analytics' play time the
  // PlayTime of the own entry there. The application calls it once at start-up; a further
  // call changes nothing.
  static void Install();

  bool WantsUpdate() const override { return false; }

  // ---- tables and configuration (game_data_tables.cpp) ----
  // A table is named by a dotted path from the script globals ("tbl_config", "a.b").
  // The whole table as JSON (keyed tables as objects in bytewise key order, array tables as
  // arrays); null, logged, when missing.
  static moxa::JSONNode GetTableAll(std::string_view table);
  // One row under a text key; null, traced, when the table or row is missing.
  static moxa::JSONNode GetTableByKey(std::string_view table, std::string_view key);
  static moxa::JSONNode GetHeroDataJson(std::string_view id);
  static moxa::JSONNode GetEnemyDataJson(std::string_view id);
  // The cell's text, trimmed; a nested table as its compact JSON text (its only element when
  // it has fewer than two). "" for an empty argument, a missing table or column; nothing
  // for a missing row.
  static std::optional<std::string> GetTableKeyValue(std::string_view table, std::string_view key,
                                                     std::string_view column);
  // The same for a row under a whole-number key, "" (without a log line) for a missing row or
  // table.
  static std::string GetTableKeyValue(std::string_view table, std::int64_t key, std::string_view column);
  // The cell as a script table; empty when the table, the row or a table cell is missing.
  static lua::Table GetTableKeyValueLut(std::string_view table, std::string_view key, std::string_view column);
  static lua::Table GetTableKeyValueLut(std::string_view table, std::int64_t key, std::string_view column);
  // The first row, in the order of GetTableAll, whose `where` cell has exactly the text key;
  // null when none.
  static moxa::JSONNode SelectRowWhereColIsKey(std::string_view table, std::string_view where, std::string_view key);
  // The text of `target` in that row: "" when no row matches, nothing when the row lacks it.
  static std::optional<std::string> SelectValWhereColIsKey(std::string_view table, std::string_view target,
                                                           std::string_view where, std::string_view key);
  // The rows whose `column` has exactly the text, as an object named "0", "1", ...: a keyed
  // table's rows ordered by the number after the first "_" of their keys, an array table's
  // under their positions.
  static moxa::JSONNode GetTableMatchString(std::string_view table, std::string_view column, std::string_view text);
  // The same rows as an array: keys with "_" by the number after it, then stage-like keys
  // ("c-s") by chapter and stage. An array table's rows are keyed by their "id".
  static moxa::JSONNode GetTableMatchString2(std::string_view table, std::string_view column, std::string_view text);
  // Column "value" of "tbl_config".
  static std::optional<std::string> GetConfig(std::string_view key);
  static std::string GetConfig(std::int64_t key);
  // That text as a T (a whole number, a decimal or text); T's default and an error line when
  // the value is missing or does not convert.
  template <class T>
  static T GetConfig(std::string_view key);
  template <class T>
  static T GetConfig(std::int64_t key);
  // Profile value "Graphics" "high": 60 frames a second and quality level 0; else 30 and 1.
  static void QualitySetting();

  // ---- owned items, profile and wallet (game_data_items.cpp) ----
  // The account is the sandbox's "Account"; every change goes through its objects, so it is
  // logged and saved by the frame pump.
  static std::shared_ptr<moxa::Account> PlayerAccount();
  // Whether objects may be created in the account: its profile is the signed-in player's.
  static bool IsOwnAccount(const moxa::Account& account);
  // The identifier of the object's parent template, or its own when it has none.
  static std::string TemplateId(const moxa::Trait& object);
  // A template, from the sandbox's own objects or the signed-in account (never from an
  // account imported from another player); null when none.
  static moxa::KernelPtr FindTemplate(std::string_view id);

  // One template per row of the table: identifier and "Name" the row's "id", "Stackable" its
  // "Stackable". A repeated id is refused by the sandbox.
  static void TraitLoad(std::string_view table);
  // The account's trait under exactly this identifier; with AutoInsert a missing one is
  // made empty in the signed-in player's own account (null in any other).
  static std::shared_ptr<moxa::Trait> GetTrait(std::string_view identifier, bool AutoInsert);
  // The first owned object, in account order, whose template id is id.
  static std::optional<std::string> GetIdentifierFromId(std::string_view id);
  static bool CheckExisting(std::string_view identifier);
  static bool CheckExistingFromId(std::string_view id);
  // The property as text, inherited from the template: nothing when neither holds it; "" for
  // an empty argument, no account or (with a warning) no such object.
  static std::optional<std::string> GetTraitValue(std::string_view identifier, std::string_view key);
  // [{"id": template id, "identifier": ...}] of the owned traits whose text property `type`
  // is type_val (and whose `keyword` is val: as text, or read as a whole number).
  static moxa::JSONNode GetTraitKeywordMatchVal(std::string_view type, std::string_view type_val);
  static moxa::JSONNode GetTraitKeywordMatchVal(std::string_view type, std::string_view type_val,
                                                std::string_view keyword, std::string_view val);
  static moxa::JSONNode GetTraitKeywordMatchVal(std::string_view type, std::string_view type_val,
                                                std::string_view keyword, int val);
  // A new live view of the account's traits whose "TYPE" is Type.
  static std::shared_ptr<moxa::FilteredCollection> GetCollection(std::string_view Type);
  static void UpdateCollection();

  // Stores the value on the account object, made empty first when missing (only in the
  // signed-in player's own account).
  static void UpdateTrait(std::string_view identifier, const std::string& key, std::int64_t value);
  static void UpdateTrait(std::string_view identifier, const std::string& key, std::string_view value);
  // Updates the owned object under the identifier, or makes a new instance of the template
  // ("BD" now) that joins the account; members that read as decimal numbers are stored as
  // doubles, the others as text.
  static void UpdateTrait(std::string_view identifier, const moxa::JSONNode& properties);
  // The owned instance of the template gets QTY more copies (and level LV when LV > 0); a
  // template not owned yet becomes a new instance with QTY 1, LV 1, USE 0, POS 0 and TYPE Type.
  static void UpdateTrait(std::string_view id, int QTY, int LV, std::string_view Type);
  // For each row {"id": template id}: the key of the first owned instance.
  static void UpdateOwnedTrait(const moxa::JSONNode& rows, const std::string& key, std::int64_t value);
  static void UpdateOwnedTrait(const moxa::JSONNode& rows, const std::string& key, std::string_view value);
  static void DeleteTraitProperty(std::string_view identifier, std::string_view key);
  static bool DeleteIdentifier(std::optional<std::string_view> identifier);

  // A profile value as T: int, std::int64_t, double, std::string, std::optional<std::string>
  // or moxa::TraitValue (as stored). Nothing stored gives T's default; a double read as a
  // whole number rounds half to even, a text is parsed (0 with a log line when it is no
  // whole number).
  template <class T>
  static T GetProfile(std::string_view key);
  static void SetProfile(std::string_view key, std::int64_t value);
  static void SetProfile(std::string_view key, std::string_view value);
  // The balance, 64 bits; 0 when unset.
  static std::int64_t GetWallet(std::optional<std::string_view> currency);
  // Adds a signed amount and sends "LobbyHeader"/"Reload"; false, changing nothing, for no
  // currency, an amount of 0, no account, or a spend larger than the balance. A whole result
  // is stored as a 64-bit integer, another as a double.
  static bool UpdateWallet(std::optional<std::string_view> currency, double Amount);

  // ---- item queries and bulk operations (game_data_queries.cpp) ----
  // The highest whole-number "layer" of the rows (an array or an object of rows); 0 for none.
  static int TotalLayers(const moxa::JSONNode& rows);
  static moxa::JSONNode GetLayerObj(const moxa::JSONNode& rows, int layer);
  // Whether the entry's level (property item id of the account object trait name) reached
  // its "maxlv".
  static bool CheckLinkCompleted(std::string_view table, std::string_view traitName, std::string_view itemId);
  // Whether every entry whose "link" lists the item is completed.
  static bool CheckLinkUnlock(std::string_view table, std::string_view traitName, std::string_view itemId);
  // The name, as a whole number, of the first member whose value is that text; -1 when none.
  static int GetIndexFromJson(const moxa::JSONNode& object, std::string_view text);
  // The script function Get_Item_Data's table for the item, sorted by name; null when it
  // gives none.
  static moxa::JSONNode GetItemTwoValue(std::string_view kind, std::string_view id);
  // (what wearing gives, what holding gives): the entries without and with "Hold_" (which is
  // removed), as texts; both nothing when the script gives nothing.
  using ValueDict = std::optional<std::map<std::string, std::string>>;
  static std::pair<ValueDict, ValueDict> GetItemTwoValueDict(std::string_view kind, std::string_view id);
  // Whether the owned object's copies ("QTY") pay the "Token" of the level table's row for
  // the next level of its levelKey, below MaxLv.
  static bool IsQtyUpgradeable(std::string_view levelTable, std::string_view levelKey, std::string_view identifier,
                               int MaxLv);
  // The template id of the rarest (or highest "LV") owned item of the kind whose row in
  // "tbl_<kind>_base" has `value` in `column` (any row when column is empty); the first of
  // equals wins; "" when none.
  static std::string GetMaxRarityId(std::string_view kind, std::string_view column, std::string_view value);
  static std::string GetMaxLvId(std::string_view kind, std::string_view column, std::string_view value);
  static void SetAllItemWith(std::string_view kind, const std::string& key, int value, std::string_view column,
                             std::string_view columnValue);
  // Whether the running battle has a guardian: the dungeon's team object names one, or in
  // the normal mode some owned guardian is in use.
  static bool CheckGuardianExist();
  // After values or heroes changed: the header redraws, the hero roster is rebuilt and the
  // public profile is published again.
  static void UpdateInfo();

  // ---- reward grants and display (game_data_rewards.cpp) ----
  // Resolves the payload's drops and grants it through the rule hooks; newly acquired
  // stackable items get their defaults. The granted records as JSON, or null when nothing
  // was granted, when the payload is not an array of entry tables (nothing granted) or when
  // a hook fails (logged; what was granted before stays). The chest name is not used.
  static moxa::JSONNode GrandPayload(const lua::Table& payload, std::string_view chestName = {});
  // A granted stackable item not typed yet gets "TYPE" (its id up to the first "_"), "LV" 1,
  // "USE" 0, "POS" 0, and a hero "SKILL_LV" 1.
  static void CheckPayloadJson(const moxa::JSONNode& granted);
  // GrandPayload of the table cell table[key][column]; null when it holds no table.
  static moxa::JSONNode ProcessReward(std::string_view table, std::string_view key, std::string_view column);
  // The reward page with the granted records on the lobby's top canvas, closed after
  // Autoclose seconds of real time when above 0; the header redraws. Nothing without a lobby.
  static void ShowRewardPage(const moxa::JSONNode& payload, float Autoclose);
  // One copy of the icon template under the parent per entry of the payload text (an array,
  // or one entry), told its "Item", "Currency" or "Drop" and its "Amount". Text that is not
  // JSON, or an entry that is no object, makes no icon (logged).
  static void BuildRewardIcon(std::optional<std::string_view> payload, const engine::GameObject* prefab,
                              engine::GameObject* parent);

  // ---- chests and summons (game_data_chests.cpp) ----
  // A new chest of the template in the account, waiting its "WaitTime" (minutes) of
  // "tbl_chest_base" when RequireWaitTime, else 0; then "Chest"/"Reload" is sent.
  static void ChestGrant(std::string_view id, bool RequireWaitTime);
  // Lists the account's chests into OwnedChestDict, oldest "BD" first (ties in account order).
  static void GetAllChest();
  static const std::vector<ChestInfo>& OwnedChestDict();
  // Rolls the chest's drop table (the global at the chest id) and grants the roll; a roll
  // that gave something uses the chest up. The granted records, or null.
  static moxa::JSONNode OpenChest(std::string_view id, std::string_view identifier);
  // Rolls the drop table at the path and grants the roll; the granted records, or null.
  static moxa::JSONNode OpenSummon(std::string_view path);
  // The chest of the highest "WinningChest" threshold not above the score; "" when none.
  static std::string GetWinningChest(int score);

  // ---- quests (game_data_quests.cpp) ----
  // "tbl_quest" holds listed quests under text ids ("daily" "yes", "no" or "newbie", "max"
  // the target) and segmented quests under whole-number keys (one "name", thresholds "max",
  // payloads "value"). Counts and flags are profile values.
  static constexpr const char* kQuestTable = "tbl_quest";
  // The profile value of the quest id or segmented quest name, counted up by the screens.
  static void AddQuestAmount(std::string_view name, std::int64_t amount);
  // The count; a name never seen is stored as 0 first.
  static std::int64_t GetQuestValue(std::string_view name);
  // The daily reset: "QuestDailyDate" today at 00:00:00 UTC; the daily quests' counts and
  // collected flags and the three daily tier flags 0.
  static void QuestReset();
  // Whether a listed quest of the kind is at its target and not collected, or a tier of the
  // kind's collected quests is due. A row whose "max" is no whole number is never claimable
  // (logged).
  static bool QuestDailyCanGetReward();
  static bool QuestRepeatCanGetReward();
  static bool QuestNewbieCanGetReward();
  // The names of the segmented quests, each once, in the order of their entries' keys.
  static std::vector<std::string> GetQuestList();
  // Threshold to payload of the quest's segments; a repeated threshold keeps its lowest-keyed row, a
  // threshold that is no whole number is left out (both logged).
  static std::map<int, moxa::JSONNode> GetQuestListByName(std::string_view name);
  static bool QuestRewardClaim(std::string_view name, int threshold);
  struct QuestSegment {
    int previous = 0;  // the last threshold claimed
    int current = 0;   // the threshold worked on; 0 once all are claimed
    moxa::JSONNode payload = moxa::JSONNode::object();
    bool claimable = false;
  };
  static QuestSegment GetQuestSegmentData(std::string_view name, std::int64_t count);

  // ---- daily reward, free gifts, adverts, magic buffs, level curve (game_data_daily.cpp) ----
  // Day to payload text of "tbl_daily_reward", by each row's whole-number "key"; a row whose
  // key is no whole number is left out (logged).
  static std::map<int, std::string> GetDailyRewardTable();
  // "DailyRewardCollected" as whole numbers; an element that is none is left out (logged).
  static std::vector<int> GetDailyRewardCollected();
  // Appends the day, dates the collection today (UTC) and counts it in the total.
  static void SetDailyRewardCollected(int day);
  // Whether 00:00 UTC after the day of the last collection has come; false for a date that
  // does not parse (logged).
  static bool CanGetReward();
  // Whether some gift of "tbl_freegift_base" that needs no advert can still be taken.
  static bool FreeGiftCanGetReward();
  static void AdCollectAdd();
  // With the advert-free item owned, renews the magic buffs that ran out for 30 minutes; the
  // fifth starts only once the other four run. The script global ingame_change("magic") hears
  // of any renewal.
  static void CheckMagic();
  static constexpr std::array<const char*, 5> kMagicBuffs = {"magic_101", "magic_102", "magic_103", "magic_104",
                                                             "magic_105"};
  // The experience to rise from level - 1 to level: 5000 / (1 + e^(-0.0045 (level - 600))) - 200,
  // in single precision, rounded half to even.
  static int GetAccountLvExp(int level);

  // ---- notification dots (game_data_dots.cpp) ----
  // Each dot operation takes its kind off Global's RedDotList and, when the kind is due, puts
  // it back once at the end; none sends the signal. A table, row or value that does not read
  // leaves its dot off (logged).
  static constexpr const char* kRedDotCategory = "UI";
  static constexpr const char* kRedDotSignal = "RedDot";
  static constexpr const char* kAlbumTable = "tbl_album_base";
  static constexpr int kAdCollectDue = 20;
  // The album, mail, daily, quest, free-gift and pass dots, then one "UI"/"RedDot" signal.
  static void RedDotCheck();
  static void StarRewardRedDot();
  static void ArenaRewardRedDot();
  // An unread mail of the general category whose time stamp plus time to live is still ahead.
  static void CheckUnReadMail();
  static void DailyRewardRedDot();
  static void QuestRedDot();
  static void AdCollectRedDot();
  static void CanAlbumTypeUpgradeRedDot();
  static void FreeGiftRedDot();
  static void PassStageRedDot();
  static void PassLevelRedDot();
  static void QuestDailyRedDot();
  static void QuestRepeatRedDot();
  static void QuestNewbieRedDot();
  // Whether the album entry, below its "maxlv" (an entry not owned is at level 0), can rise:
  // every item of its "group" is owned at the entry's next level or above.
  static bool AlbumCanUpgrade(std::string_view id);
  // The member ids of the album entry's "group" (a JSON array, or one id), in order.
  static std::vector<std::string> AlbumGroup(std::string_view id);

  // ---- the pass and the reward tracks (game_data_passes.cpp) ----
  // The pass is the date in profile "BattlePass"; the arena track pays at thresholds of
  // "SCORE" ("tbl_arena_score", a free and a pass lane), the star track at thresholds of
  // "STAR" ("tbl_star"). Collected thresholds are comma-joined whole numbers in the profile;
  // an absent or empty list reads as "0".
  static constexpr const char* kPassKey = "BattlePass";
  static constexpr const char* kArenaTrackTable = "tbl_arena_score";
  static constexpr const char* kStarTrackTable = "tbl_star";
  static constexpr const char* kPassStageItem = "shopitem_pass_stage";
  static constexpr int kLastPassChapter = 99998;
  // Whether "BattlePass" holds a date, also one that has passed.
  static bool HasPass();
  // Whether "BattlePass" is absent, empty, no date (logged) or before now.
  static bool IsPassExpired();
  // The "BattlePass" date; "" counts as 2000-01-01 00:00:00, an absent or unreadable value is
  // the date of nothing yet.
  static gamedata::DateTime PassExpireDateTime();
  // Whether the pass runs and its daily chest was last collected ("DailyVipChestCollectedDate")
  // before today (UTC).
  static bool VipChestCheck();
  // Threshold to {"value": free-lane payload text, "BattlePass": pass-lane payload text}; a
  // repeated threshold keeps its first row, a threshold that is no whole number is left out
  // (both logged).
  static std::map<int, moxa::JSONNode> GetScoreTable();
  // The smallest threshold above "SCORE" and the largest below it; 0 when there is none.
  static int GetScoreNext();
  static int GetScorePrev();
  static std::vector<int> GetArenaRewardNormalCollected();
  static std::vector<int> GetArenaRewardPassCollected();
  static void SetArenaRewardNormalCollected(int threshold);
  static void SetArenaRewardPassCollected(int threshold);
  // Threshold to payload text, built as GetScoreTable.
  static std::map<int, std::string> GetStarTable();
  static int GetStarNext();
  static int GetStarPrev();
  static std::vector<int> GetAccountStarCollected();
  static void SetAccountStarCollected(int threshold);
  // Whether the lane (its profile key; absent or empty reads as "1-0") misses a milestone
  // (1-5, 1-10, 2-5, ...) that "GameStartCurrentStage" is past.
  static bool PassStageCanGetReward(std::string_view laneKey);
  // Whether "PassLevelCollected" misses a level 5, 10, ... up to "LV".
  static bool PassLevelCanGetReward();

  // ---- tutorial step and overlays (game_data_tutorial.cpp) ----
  // The step reached is Global's TutorailCompleteStep and profile "TutorailCompleteStep";
  // the tutorial is complete once it passes Global's TutorailCompleteStepTotal. Overlays are
  // templates "Tutorial_Newbie" and "Tutorial_<mission index>" placed on the lobby's top
  // canvas; the anchor of step n is the active object named "Tutorial<n>", its highlighted
  // size the member n of configuration value "Tutorial".
  static constexpr const char* kTutorialConfig = "Tutorial";
  static constexpr const char* kTutorialStepKey = "TutorailCompleteStep";
  static constexpr const char* kNewbieTutorial = "Tutorial_Newbie";
  static constexpr const char* kTutorialPrefix = "Tutorial_";
  static constexpr const char* kTutorialObject = "Tutorial";
  static constexpr const char* kTutorialFocus = "Focus";
  static constexpr float kTutorialMoveDelay = 0.3f;  // real seconds
  static bool IsTutorailComplete();
  // Records the step unless the tutorial is complete.
  static void SetTutorailStep(int step);
  // The number of members of "Tutorial"; 0 (logged) when it is missing or no JSON object.
  static int GetToturialStepTotal();
  // What the lobby's start does: the total from GetToturialStepTotal, the step from the
  // profile (1 when absent or no whole number).
  static void InitTutorialStep();
  // The overlay of "Tutorial_Newbie" (an argument containing "Newbie") or "Tutorial_" + the
  // argument under the lobby's top canvas, named as its TutorialLayer's IndexId; null (logged)
  // without the template or the canvas.
  static engine::GameObject* ShowTutorial(std::string_view index);
  // The overlay drawn above its siblings, and placed on the step 0.3 s of real time later.
  static void MoveTutorialToTop(engine::GameObject* overlay, int step);
  // Places the overlay's "Focus" (the first descendant of that name) on the step's area; an
  // overlay without one stays as it is (logged).
  static void SetTutorialPos(engine::GameObject* overlay, int step);
  // The centre of the step's anchor in the top canvas's local space, and the step's size;
  // nothing (logged) without the configuration entry, the anchor or the canvas.
  struct TutorialArea {
    engine::Vector2 position;
    engine::Vector2 size;
  };
  static std::optional<TutorialArea> GetTutorialPosWidthHeight(int step);
  // Destroys every object named "Tutorial" on the lobby's top canvas, inactive ones too.
  static void DestroyTutorial();

  // ---- texts (game_data_texts.cpp) ----
  // The text of the key in the current language (Global::State().Lang); "" with a warning
  // when there is none. Curly apostrophes become straight ones.
  static std::string GetTrans(std::string_view key, std::string_view table);
  static std::string GetHeroName(std::string_view id);
  // Every "[[[key]]]" replaced by the key's "loca_system" text.
  static std::optional<std::string> ReplaceLang(std::optional<std::string> text);
  // "[[[value1]]]" .. "[[[value3]]]" filled with floor(valueN + valueN_up x (lv - 1)) of row
  // id; a value that is 0 or less (or missing) leaves its marker.
  static std::string GetMultipleDesc(std::string_view table, std::string text, std::string_view id, int lv);
  // "01:02:03" (days, hours when there are any, minutes, and seconds when asked for or when
  // the minutes are 0); with words each part is followed by its "loca_system" unit word.
  // A negative span counts as 0.
  static std::string GetCountDownString(moxa::TimeSpan t, bool ShowSeconds, bool ShowWord);
  // The grade's gradient of Global::State().Instance on the text ("SS3" counts as "SS").
  static void SetTextRairtyGradient(engine::ui::Text* text, std::string_view rarity);

  // ---- public profiles (game_data_profiles.cpp) ----
  // Another player's profile and payload are that player's word: an account is taken from a
  // payload only when it is the JSON form of an "Account", and it is registered only under
  // the id asked for, never over the own account or another object of the sandbox.
  using Profile = moxa::webapi::Profile;
  using ProfileCallback = std::function<void(const Profile& profile)>;
  using AccountCallback = std::function<void(std::shared_ptr<moxa::Account> account)>;
  using DoneCallback = std::function<void(bool ok)>;
  static constexpr const char* kRankMember = "Rank";
  static constexpr const char* kStageKey = "GameStartCurrentStage";
  // The public profiles fetched, by the player id they were asked for; the account's fatal
  // save clears it.
  static std::map<std::string, Profile>& AccountProfiles();
  // The cached profile, or (always with ForceReload) the one fetched with its payload, which
  // replaces the entry. A fetch that fails or brings no profile calls only `failed`.
  static void GetAccountProfile(const std::string& pid, ProfileCallback callback, bool ForceReload,
                                std::function<void()> failed = nullptr);
  // Publishes the own public profile (name, icon, brief with "Rank" once a rank is known,
  // stage score, the whole account as payload) and caches it; the callback gets whether the
  // server took it, false also when the own profile could not be fetched first.
  static void Export(DoneCallback callback);
  // The account of the player: the own, one imported before (no request), or the one in the
  // player's published payload, registered under pid. A failed fetch calls nothing; a payload
  // that is JSON null or is refused calls back with null.
  static void Import(const std::string& pid, AccountCallback callback);
  // Publishes only the brief, as its compact JSON text.
  static void UpdateMyMemberBrief(const moxa::JSONNode& brief, DoneCallback callback);

  // ---- leaderboard and arena score (game_data_rank.cpp) ----
  static constexpr const char* kArenaBoard = "Arena";
  static constexpr const char* kRankTable = "tbl_rank";
  static constexpr const char* kScoreKey = "SCORE";
  using JsonCallback = std::function<void(const moxa::JSONNode& result)>;
  // {"ResultAWin", "ResultALose", "ResultBWin", "ResultBLose"}: the Elo changes of a battle of
  // A against B, with the K factor and win bonus of A's tier in "tbl_rank" (the last row, by
  // "id", whose "score" A reached; the first row when A is below every threshold).
  static moxa::JSONNode CalcBattleResult(int ScoreA, int ScoreB);
  // Submits the score; on OK records it as "SCORE", exports the profile and then calls back
  // true. A refusal shows the "network_error" message box and calls back false.
  static void SaveRank(const std::string& board, int Score, DoneCallback callback);
  // {"Rank", "Score", "CurrentCycle", "nextCycleTime"} of the own row, or {} without one; the
  // season of Global is set from every answer. A failed read calls nothing.
  static void ReadMyRank(const std::string& board, JsonCallback callback, int cycle);
  // [{"name", "pid", "score", "rank", "remark"}] of ranks Minima to Maxima (at least 1 each).
  static void ReadRank(const std::string& board, int Minima, int Maxima, bool IncludeMe, JsonCallback callback,
                       int cycle);
  static int GetAccountRank();
  // [{"pid", "name"}] of the players seen lately (strangers) or of the friends, self left out;
  // a failed read calls nothing.
  static void GetStrangers(JsonCallback callback);
  static void GetFriends(JsonCallback callback);

  // ---- news, server mail, notices and mail to players (game_data_news.cpp) ----
  using NewsFile = moxa::webapi::NewsFile;
  using MailDesc = moxa::webapi::MailDesc;
  static constexpr const char* kNewsSignal = "News";
  static constexpr const char* kNewsReady = "Ready";
  static constexpr const char* kNoticeReady = "NoticeReady";
  static constexpr const char* kServerMailKey = "ServerMail";
  static constexpr const char* kServerMailSheet = "tbl_server_mail";
  static constexpr const char* kTitleSheet = "loca_title";
  static constexpr const char* kContentSheet = "loca_content";
  static constexpr const char* kNoticeSheetPrefix = "tbl_notice_";
  static constexpr const char* kGeneralCategory = "Mail/Category/General";
  static constexpr const char* kHeroPartCategory = "MAIL_HERO_PART";
  static constexpr const char* kFriendGiftTitle = "[[[friend_gift]]]";
  static constexpr std::int32_t kFriendGiftTTL = 86400000;
  // The news files of the last fetch until they are processed; nothing before, after a
  // failed fetch and after processing.
  static std::optional<std::vector<NewsFile>>& NewsList();
  // The notices of the last processing by id, each its row.
  static std::map<int, moxa::JSONNode>& NoticeDict();
  // Fetches the news into NewsList, then sends "News"/"Ready" whatever the outcome.
  static void GetNewsList();
  // Processes the kept files ("server_mail", "notice") and empties NewsList; the number of
  // server mails handed to the send.
  static int NewsReadyProcess();
  // Sends each server mail of the workbook that is open now, not sent before and earned by
  // the own play time to the own mailbox; a key is recorded in "ServerMail" once its send
  // answered OK. The number of mails handed to the send.
  static int ServerMailProcess(const moxa::JSONNode& workbook);
  // NoticeDict from the sheet of the interface language, then "News"/"NoticeReady".
  static void NoticeProcess(const moxa::JSONNode& workbook);
  // Sends the mails in one request; on OK the mail hub fetches at its next update. `sent`
  // (may be empty) gets whether the server took them.
  static void SendMailToPid(const std::vector<MailDesc>& mails, DoneCallback sent = nullptr);
  // The friend gift: Amount parts of the hero, mailed to the player.
  static void SendHeroPartToPid(const std::string& pid, const std::string& heroId, int Amount);

  // ---- dungeon modes, training values and the dungeon win (game_data_dungeons.cpp) ----
  static constexpr const char* kTrainValueFunction = "Train_Calculate";
  static constexpr const char* kTrainGoldFunction = "Train_Calculate_Gold";
  static constexpr const char* kTrainConfigPrefix = "train_";
  // The currency a dungeon mode pays and the ticket it takes; "" for the other modes. The
  // tier name is the ticket's.
  static std::string GetGameModeRewardType(GameMode mode);
  static std::string GetGameModeRequiredTicket(GameMode mode);
  static std::string GetGameModeTierName(GameMode mode);
  // What the scripts' Train_Calculate and Train_Calculate_Gold give for the type's name and
  // the level; 0 with an error line when the function is missing, raises or gives no number.
  static double TrainCurrentLvValue(int level, TrainType type);
  static std::int64_t TrainUpgradeRequiredGold(int level, TrainType type);
  // Whether the level reached the configuration value "train_" + the type's name.
  static bool TrainIsMaxLv(int level, TrainType type);
  // Pays the dungeon level the battle played (BattleLink): the "token_reward" of its row in
  // "tbl_<mode>_base" in each of the mode's currencies, counts the win's quests, takes one
  // ticket, records the level ("MaxLevel" of the elemental mode's item, else the profile's
  // "<mode>_tier" when below it), and shows the reward page and the dungeon menu's win popup.
  static void Win(GameMode mode);

  // ---- wave and co-op battle data (game_data_waves.cpp) ----
  // A wave table is "tbl_wave_enemy" + a suffix; its entries are the rows under whole-number
  // keys, in key order (rows under other keys are not entries).
  static constexpr const char* kWaveTablePrefix = "tbl_wave_enemy";
  static constexpr const char* kCoopSuffix = "_coop";
  // {"enemy_id", "wait", "lv", "mana"} of each entry of the wave, numbered from 1 in key order;
  // empty when the table is missing.
  static std::map<int, moxa::JSONNode> GetWaveEnemy(std::string_view suffix, int wave);
  // The "formation" of one entry of the wave drawn with the engine's random numbers (a
  // formation of more entries is the likelier); 0 when the wave has none.
  static int GetWaveTotalFormation(std::string_view suffix, int wave);
  // The seconds of the wave in "WaveSecond"; a wave missing there takes the highest wave below
  // it (with a warning), 0 (with an error line) when there is none.
  static float GetConfigWaveSecond(int wave);
  static moxa::JSONNode GetConfigHeroUpgradeRequiredMana();
  // The co-op countdown of the stage in "CoopWaitTime"; 0 (logged) when it has none.
  static int CoopWaitTime(int stage);
  // "CurrentTotalMana" and the "mana" of every co-op entry of the waves before the stage.
  static int GetCoopStartMana(int stage);
  // Whether the co-op table has no entry for the stage's wave.
  static bool isCoopAllStageCompleted(int stage);

 protected:
  void Awake() override;
  void Start() override;

 private:
  // Appends the value to the comma-joined list of the profile key ("0" when absent or empty).
  static void AppendToProfileList(std::string_view key, int value);
  // The kind off RedDotList, and back once at its end when due.
  static void SetRedDot(RedDot kind, bool due);
  template <class T>
  static T ConvertConfig(const std::optional<std::string>& text, std::string_view key);
};

template <class T>
T GameData::ConvertConfig(const std::optional<std::string>& text, std::string_view key) {
  if (!text) {
    engine::Log::Errorf("<GameData.GetConfig> {} has no row {}", kConfigTable, key);
    return T{};
  }
  gamedata::Source where{kConfigTable, key};
  if constexpr (std::is_same_v<T, std::string>) {
    return *text;
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) <= 4) {
    return static_cast<T>(gamedata::ParseInt(*text, where).value_or(0));
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    return static_cast<T>(gamedata::ParseInt64(*text, where).value_or(0));
  } else {
    static_assert(std::is_floating_point_v<T>, "GameData::GetConfig: a whole number, a decimal or text");
    return static_cast<T>(gamedata::ParseDecimal(*text, where).value_or(0));
  }
}

template <class T>
T GameData::GetConfig(std::string_view key) {
  return ConvertConfig<T>(GetConfig(key), key);
}

template <class T>
T GameData::GetConfig(std::int64_t key) {
  return ConvertConfig<T>(GetConfig(key), std::to_string(key));
}

namespace gamedata {
// The row's cell as text (numbers in their shortest form); "" when missing.
std::string Cell(const moxa::JSONNode& row, std::string_view column);
// The owned item's property as a whole number; `fallback` when unset or not a number.
int TraitInt(std::string_view identifier, std::string_view key, int fallback);
}  // namespace gamedata

// The profile reads there are (game_data_items.cpp).
template <>
moxa::TraitValue GameData::GetProfile<moxa::TraitValue>(std::string_view key);
template <>
int GameData::GetProfile<int>(std::string_view key);
template <>
std::int64_t GameData::GetProfile<std::int64_t>(std::string_view key);
template <>
double GameData::GetProfile<double>(std::string_view key);
template <>
std::optional<std::string> GameData::GetProfile<std::optional<std::string>>(std::string_view key);
template <>
std::string GameData::GetProfile<std::string>(std::string_view key);
