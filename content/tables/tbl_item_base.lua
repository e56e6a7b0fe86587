-- Item templates by kind, each by id. Every row has "id", "Stackable" and "rarity"; the stat
-- columns are what wearing the item gives, the "Hold_" ones what owning it gives
-- (Get_Item_Data reads them).
local function item(id, rarity, extra)
  local row = { id = id, Stackable = true, rarity = rarity }
  for k, v in pairs(extra or {}) do row[k] = v end
  return row
end

local function by_id(rows)
  local t = {}
  for _, row in ipairs(rows) do t[row.id] = row end
  return t
end

tbl_weapon_base = by_id({
  item("weapon_sword_1", "C1", { weapon_type = "Sword", ATK = 10, Hold_ATK = 2 }),
  item("weapon_sword_2", "B3", { weapon_type = "Sword", ATK = 24, Hold_ATK = 5 }),
  item("weapon_axe_1", "C2", { weapon_type = "Axe", ATK = 12, Hold_ATK = 2 }),
  item("weapon_gun_1", "C1", { weapon_type = "Gun", ATK = 11, Hold_ATK = 2 }),
  item("weapon_spear_1", "C3", { weapon_type = "Spear", ATK = 13, Hold_ATK = 3 }),
  item("weapon_bow_1", "C1", { weapon_type = "Bow", ATK = 10, Hold_ATK = 2 }),
  item("weapon_bow_2", "A1", { weapon_type = "Bow", ATK = 30, Hold_ATK = 6 }),
  item("weapon_staff_1", "C2", { weapon_type = "Staff", ATK = 12, Hold_ATK = 3 }),
})
tbl_helmet_base = by_id({
  item("helmet_1", "C1", { HP = 40, Hold_HP = 8 }),
  item("helmet_2", "B2", { HP = 90, Hold_HP = 18 }),
})
tbl_armor_base = by_id({
  item("armor_1", "C1", { HP = 60, Hold_HP = 12 }),
  item("armor_2", "A2", { HP = 150, Hold_HP = 30 }),
})
tbl_accessory_base = by_id({
  item("accessory_1", "C2", { CRIT = 2, Hold_CRIT = 1 }),
  item("accessory_2", "S1", { CRIT = 6, Hold_CRIT = 2 }),
})
tbl_fairy_base = by_id({
  item("fairy_light", "B1", { ATK = 8, Hold_HP = 20 }),
  item("fairy_dark", "A3", { ATK = 16, Hold_HP = 40 }),
})
tbl_guardian_base = by_id({
  item("guardian_fire", "S", { slottype = "guardian", element = "fire", ATK = 50 }),
  item("guardian_water", "S", { slottype = "guardian", element = "water", HP = 500 }),
  item("guardian_wind", "SS", { slottype = "guardian", element = "wind", CRIT = 10 }),
})
tbl_tower_base = by_id({
  item("tower_arrow", "N", { ATK = 20, Hold_ATK = 4 }),
  item("tower_cannon", "S", { ATK = 45, Hold_ATK = 9 }),
})
-- Magic buffs of the advert boosts.
tbl_magic_base = by_id({
  item("magic_101", "N"), item("magic_102", "N"), item("magic_103", "N"), item("magic_104", "N"),
  item("magic_105", "S"),
})
-- Album entries: a group of items that rises together up to "maxlv".
tbl_album_base = by_id({
  item("album_101", "N", { type = "Weapon", group = { "weapon_sword_1", "weapon_axe_1" }, maxlv = 5 }),
  item("album_102", "N", { type = "Gear", group = { "helmet_1", "armor_1" }, maxlv = 5 }),
  item("album_103", "N", { type = "Fairy", group = { "fairy_light", "fairy_dark" }, maxlv = 3 }),
})
tbl_shopitem_base = by_id({
  item("shopitem_pass_stage", "N"),
  item("shopitem_magic_remove_ad", "N"),
  item("shopitem_remove_ad", "N"),  -- no adverts on the quest screens
  item("shopitem_dungeon_sweep", "N"),
  item("shopitem_pass7", "N"),
  item("shopitem_pass30", "N"),
})

-- Each guardian's element and upgrade currency as the elemental dungeons read them.
do
  local tokens = { fire = "TokenElementalFire", water = "TokenElementalWater", wind = "TokenElementalWind" }
  for _, row in pairs(tbl_guardian_base) do
    row.elemental = row.element
    row.upgrade_token = tokens[row.element]
  end
end
