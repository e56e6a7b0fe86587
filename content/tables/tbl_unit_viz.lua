-- The battle's unit models: heroes by weapon class, enemies by id, each with its template
-- ("Viz"), its body radius and its model scale.
local function viz(template, radius, scale)
  return { Viz = template, Radius = radius, Scale = scale }
end

tbl_unit_viz = {
  hero = {
    Sword = viz("Hero_Sword", 0.4, 1),
    Axe = viz("Hero_Axe", 0.45, 1.05),
    Gun = viz("Hero_Gun", 0.35, 1),
    Spear = viz("Hero_Spear", 0.4, 1),
    Bow = viz("Hero_Bow", 0.35, 0.95),
    Staff = viz("Hero_Staff", 0.35, 0.95),
  },
  enemy = {
    enemy_slime = viz("Monster_Slime", 0.3, 0.8),
    enemy_goblin = viz("Monster_Goblin", 0.35, 0.9),
    enemy_wolf = viz("Monster_Wolf", 0.45, 1),
    enemy_golem = viz("Monster_Golem", 0.8, 1.4),
    enemy_bat = viz("Monster_Bat", 0.25, 0.7),
    boss_ogre = viz("Boss_Ogre", 1.2, 2),
    boss_dragon = viz("Boss_Dragon", 1.5, 2.5),
  },
}
