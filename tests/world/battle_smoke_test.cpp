// A headless battle on the content's two-block map, driven by a script as the battle scripts
// drive one: units spawned, targets found with EnumerateActors, status effects attached, drones
// fired at the targets, and a unit walked through the field's portal. Two runs of one seed end
// alike.
#include "engine/log.h"
#include "tests/world/map_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace moxa::test {
namespace {

// Plays a small battle in script and reduces it to one line of text that two runs can be compared
// by. battle(seed) loads the map and places eight units, whose Behavior functions look for
// neighbours, burn them and fire drones; summary() writes the counters and positions. A unit needs
// a second actor in range and takes the last one found, or the first if the last is itself. Its
// wait counts down even without a target, so it acts as soon as one comes near after that.
constexpr const char* kBattle = R"(
  local V = CS.Engine.Vector3
  local knight = CS.MOXA.Unit()
  knight.Identifier = "knight"
  knight:SetProperty("Viz", "Knight")
  CS.MOXA.Sandbox.Instance:Insert(knight)
  local burn = CS.MOXA.Affix()
  burn.Identifier = "burn"
  burn:SetProperty("TTL", 1)
  CS.MOXA.Sandbox.Instance:Insert(burn)

  function battle(seed)
    math.randomseed(seed)
    root:LoadMap("test")
    stats = {seen = 0, burns = 0, drones = 0, teleports = 0}
    local gate = root:EnumeratePortals(V(30, 1, 25), 1)[1]
    gate.OnTeleport = function(a) stats.teleports = stats.teleports + 1 end
    units = {}
    for i = 1, 8 do
      local at = i == 1 and V(28, 0.1, 5) or V(math.random(2, 70), 0.1, math.random(2, 12))
      local unit = root:InstantiateUnit("knight", at, CS.Engine.Quaternion.identity, nil)
      units[i] = unit
      local wait = math.random(10, 30)
      unit.Behavior = function(self, dt)
        local near = root:EnumerateActors(self.Position, 6, CS.MOXA.LayerMask.Actor)
        stats.seen = stats.seen + near.Count
        local target = near.Count > 1 and near[near.Count - 1] or nil
        if target == self then target = near[0] end
        wait = wait - 1
        if target and wait <= 0 then
          wait = 25
          if not target:HasAffix("burn") then
            target:CreateAffix("burn", {}, self)
            stats.burns = stats.burns + 1
          end
          local bolt = root:CreateDrone("Bolt", self.Position + V(0, 1, 0), CS.Engine.Quaternion.identity)
          bolt:SetPath(CS.MOXA.Waypoints({target.Position + V(0, 1, 0)}))
          bolt:SetSpeed(20)
          bolt.AutoDespawn = true
          stats.drones = stats.drones + 1
        end
        self:UpdateAffixes()
      end
    end
    units[1].Destination = V(30, 0, 25)  -- through the gate
  end

  function summary()
    local s = string.format("seen %d burns %d drones %d teleports %d", stats.seen, stats.burns, stats.drones,
                            stats.teleports)
    for i, u in ipairs(units) do
      local p = u.Position
      s = s .. string.format(" %d:%.2f,%.2f", i, p.x, p.z)
    end
    return s
  end
)";

class BattleSmokeTest : public MapTest {
 protected:
  // The models must be known before a battle starts: the units name Knight in their Viz property,
  // and CreateDrone asks for Bolt. Running the script here only stores the templates and defines
  // the functions.
  void SetUp() override {
    MapTest::SetUp();
    docs_["Knight"] = R"({"root": {"name": "KnightModel"}})";
    docs_["Bolt"] = R"({"root": {"name": "Bolt"}})";
    env().DoString(kBattle, "battle");
  }
  // The seed settles the starting places and first waits, because math.randomseed comes before any
  // draw.
  std::string Run(int seed) {
    env().DoString("battle(" + std::to_string(seed) + ")");
    Frames(600);
    return Eval("return summary()");
  }
};

TEST_F(BattleSmokeTest, SixHundredFramesOfABattleRunCleanAndRepeatForOneSeed) {
  engine::LogCapture log;
  std::string first = Run(7);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u) << first;
  for (const auto& e : log.Entries())
    if (e.level == engine::LogLevel::Error) ADD_FAILURE() << e.text;
  // These conditions keep the comparison below from passing on a battle in which nothing happened.
  EXPECT_EQ(Eval("return stats.teleports >= 1, stats.burns > 0, stats.drones > 0, stats.seen > 600"),
            "true true true true")
      << first;
  // A fresh runtime, interpreter and world: the clock starts again where the first run's did.
  TearDown();
  // Called by hand to restart within one test; the framework's own TearDown later closes this
  // second world.
  SetUp();
  // The texts must match exactly, but positions are written to two decimals, so a smaller drift
  // would not show.
  EXPECT_EQ(Run(7), first);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

}  // namespace
}  // namespace moxa::test
