-- The growth screens: the tower, gear and fairy copy-token levels, the slots of the item
-- lists, the album's entries and the screens' texts.
--   tbl_tower_lvup, tbl_fairy_lvup: by "Level" reached, the spare copies ("QTY") it takes
--   "slottype": the kind a list shows a row under; gear rows also name their use rule in
--     "weapon_type" ("Helmet", "Armor", "Accessory")
--   tbl_album_base: "group" the member ids, "attribute" a key of loca_properties_name, the
--     bonus at level k "value" + "value_up" * k, up to "maxlv"
tbl_tower_lvup = {}
tbl_fairy_lvup = {}
for level = 2, 10 do
  tbl_tower_lvup[#tbl_tower_lvup + 1] = { Level = level, Token = level - 1 }
  tbl_fairy_lvup[#tbl_fairy_lvup + 1] = { Level = level, Token = level }
end

for _, row in pairs(tbl_tower_base) do row.slottype = "tower" end
for _, row in pairs(tbl_weapon_base) do row.slottype = "weapon" end
for kind, use in pairs({ helmet = "Helmet", armor = "Armor", accessory = "Accessory" }) do
  for _, row in pairs(_G["tbl_" .. kind .. "_base"]) do
    row.slottype = kind
    row.weapon_type = use
  end
end
-- Every listed item gives three stats, worn and held, so the detail areas fill.
for _, kind in ipairs({ "tower", "weapon", "helmet", "armor", "accessory" }) do
  for _, row in pairs(_G["tbl_" .. kind .. "_base"]) do
    local base = row.ATK or row.HP or row.CRIT or 1
    row.ATK = row.ATK or math.max(1, base // 4)
    row.HP = row.HP or base * 2
    row.CRIT = row.CRIT or 1
    row.Hold_ATK = row.Hold_ATK or math.max(1, row.ATK // 5)
    row.Hold_HP = row.Hold_HP or math.max(1, row.HP // 5)
    row.Hold_CRIT = row.Hold_CRIT or 1
  end
end

local function album(id, kind, group, attribute, value, value_up, maxlv)
  return { id = id, Stackable = true, rarity = "N", type = kind, group = group, attribute = attribute,
           value = value, value_up = value_up, maxlv = maxlv }
end
local albums = {
  album("album_101", "Weapon", { "weapon_sword_1", "weapon_axe_1" }, "ATK", 10, 5, 5),
  album("album_102", "Gear", { "helmet_1", "armor_1" }, "HP", 20, 10, 5),
  album("album_103", "Fairy", { "fairy_light", "fairy_dark" }, "ATK", 5, 2.5, 3),
  album("album_104", "Weapon", { "weapon_sword_1" }, "ATK", 2, 1, 5),
  album("album_105", "Weapon", { "weapon_sword_2" }, "ATK", 4, 2, 5),
  album("album_106", "Weapon", { "weapon_axe_1" }, "CRIT", 1, 0.5, 5),
  album("album_107", "Weapon", { "weapon_gun_1" }, "ATK", 2, 1, 5),
  album("album_108", "Weapon", { "weapon_spear_1" }, "HP", 10, 5, 5),
  album("album_109", "Weapon", { "weapon_bow_1" }, "ATK", 2, 1, 5),
  album("album_110", "Weapon", { "weapon_bow_2" }, "ATK", 6, 3, 5),
  album("album_111", "Weapon", { "weapon_staff_1" }, "CRIT", 1, 0.5, 5),
  album("album_112", "Weapon", { "weapon_gun_1", "weapon_spear_1" }, "ATK", 8, 4, 5),
  album("album_113", "Weapon", { "weapon_bow_1", "weapon_staff_1" }, "ATK", 8, 4, 5),
  album("album_114", "Weapon", { "weapon_sword_2", "weapon_bow_2" }, "HP", 30, 15, 5),
  album("album_115", "Weapon", { "weapon_sword_1", "weapon_gun_1", "weapon_bow_1" }, "CRIT", 2, 1, 5),
  album("album_116", "Gear", { "helmet_2", "armor_2" }, "HP", 40, 20, 5),
  album("album_117", "Gear", { "accessory_1", "accessory_2" }, "CRIT", 1, 0.5, 5),
}
for _, row in ipairs(albums) do tbl_album_base[row.id] = row end

local function texts(tbl, rows)
  for key, row in pairs(rows) do tbl[key] = row end
end
loca_tower_name = {
  tower_arrow = { TW = "箭塔", EN = "Arrow Tower" },
  tower_cannon = { TW = "砲塔", EN = "Cannon Tower" },
}
loca_gear_name = {
  weapon_sword_1 = { TW = "鐵劍", EN = "Iron Sword" },
  weapon_sword_2 = { TW = "焰刃", EN = "Ember Blade" },
  weapon_axe_1 = { TW = "伐木斧", EN = "Felling Axe" },
  weapon_gun_1 = { TW = "火繩槍", EN = "Matchlock" },
  weapon_spear_1 = { TW = "長矛", EN = "Long Spear" },
  weapon_bow_1 = { TW = "短弓", EN = "Short Bow" },
  weapon_bow_2 = { TW = "雷弓", EN = "Thunder Bow" },
  weapon_staff_1 = { TW = "橡木杖", EN = "Oak Staff" },
  helmet_1 = { TW = "皮帽", EN = "Leather Cap" },
  helmet_2 = { TW = "鋼盔", EN = "Steel Helm" },
  armor_1 = { TW = "布甲", EN = "Padded Vest" },
  armor_2 = { TW = "板甲", EN = "Plate Armor" },
  accessory_1 = { TW = "銅戒", EN = "Copper Ring" },
  accessory_2 = { TW = "星辰項鍊", EN = "Star Necklace" },
}
loca_album_name = {}
for _, row in ipairs(albums) do
  local n = tonumber(row.id:match("_(%d+)$"))
  loca_album_name[row.id] = { TW = "收藏 " .. n, EN = "Collection " .. n }
end
loca_properties_name = {
  ATK = { TW = "攻擊 +[[[value]]]", EN = "Attack +[[[value]]]" },
  HP = { TW = "生命 +[[[value]]]", EN = "Health +[[[value]]]" },
  CRIT = { TW = "暴擊 +[[[value]]]%", EN = "Critical +[[[value]]]%" },
}
texts(loca_system, {
  album_required_lv = { TW = "需要等級 [[[value1]]]", EN = "Requires level [[[value1]]]" },
})
