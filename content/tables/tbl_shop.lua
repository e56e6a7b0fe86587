-- Shop offers: one card per row, in table order (integer keys). "Image" holds the card
-- picture per language; its pixel size picks the card template (600x300 large, 600x150
-- middle, 280x280 small). Limits of 0 do not apply.
local function pic(size)
  return { { TW = "shop_card_" .. size .. "_TW", EN = "shop_card_" .. size .. "_EN" } }
end

local function card(row)
  local out = {
    idx = row.idx or "", SKU = row.SKU, Group = row.Group or "", Title = row.Title or (row.SKU .. "_title"),
    Description = row.Description or (row.SKU .. "_desc"), Tips = row.Tips or "", Image = row.Image or pic("s"),
    Currency = row.Currency or "DIA", Price = row.Price or 0, Payload = row.Payload,
    Time_Limit = row.Time_Limit or 0, Account_Limit = row.Account_Limit or 0, Day_Limit = row.Day_Limit or 0,
    Week_Limit = row.Week_Limit or 0, Month_Limit = row.Month_Limit or 0,
    Monthly_FirstBuy_Bonus_Payload = row.Monthly_FirstBuy_Bonus_Payload,
    Monthly_FirstBuy_Bonus_Payload_Txt = row.Monthly_FirstBuy_Bonus_Payload_Txt or "",
    Show_Extra_Icon = row.Show_Extra_Icon or "no",
  }
  return out
end

local function cards(rows)
  local t = {}
  for i, row in ipairs(rows) do
    row.idx = row.idx or tostring(i)
    t[i] = card(row)
  end
  return t
end

tbl_shop_general = cards({
  { SKU = "general_daily", Payload = { { Table = "tbl_shop_general_random" } } },
  { SKU = "general_gold", Currency = "DIA", Price = 100, Day_Limit = 3, Image = pic("m"),
    Payload = { { Currency = "GLD", Amount = 10000 } } },
  { SKU = "general_ticket", Currency = "GLD", Price = 5000, Week_Limit = 1,
    Payload = { { Currency = "TokenDungeonTicketGld", Amount = 1 } } },
})

-- The general shop's daily random card draws one of these.
tbl_shop_general_random = cards({
  { SKU = "random_talent", Currency = "GLD", Price = 2000, Day_Limit = 1,
    Payload = { { Currency = "TokenTalent", Amount = 5 } } },
  { SKU = "random_skill", Currency = "GLD", Price = 3000, Day_Limit = 1,
    Payload = { { Currency = "TokenSkill", Amount = 5 } } },
  { SKU = "random_hero", Currency = "DIA", Price = 200, Day_Limit = 1, Show_Extra_Icon = "yes",
    Payload = { { Item = "hero_101", Amount = 1 } } },
  { SKU = "random_awake", Currency = "DIA", Price = 150, Day_Limit = 1,
    Payload = { { Currency = "TokenAwake", Amount = 2 } } },
})

tbl_shop_resource = cards({
  { SKU = "resource_dia_small", Currency = "GLD", Price = 20000, Month_Limit = 5, Image = pic("s"),
    Payload = { { Currency = "DIA", Amount = 100 } },
    Monthly_FirstBuy_Bonus_Payload = { { Currency = "DIA", Amount = 100 } },
    Monthly_FirstBuy_Bonus_Payload_Txt = "month_bonus_double" },
  { SKU = "resource_summon", Currency = "DIA", Price = 300, Image = pic("s"),
    Payload = { { Currency = "TokenSummonHero", Amount = 10 } } },
  { SKU = "resource_gold_pile", Currency = "DIA", Price = 1200, Image = pic("l"), Tips = "+20%",
    Payload = { { Currency = "GLD", Amount = 150000 } } },
  { SKU = "vip7", Currency = "DIA", Price = 980, Image = pic("l"),
    Payload = { { Item = "shopitem_pass7", Amount = 1 } } },
  { SKU = "vip30", Currency = "DIA", Price = 2980, Image = pic("l"),
    Payload = { { Item = "shopitem_pass30", Amount = 1 } } },
})

tbl_shop_sale = cards({
  { SKU = "sale_starter", Currency = "DIA", Price = 100, Account_Limit = 1, Image = pic("l"), Tips = "x10",
    Show_Extra_Icon = "yes", Payload = { { Item = "hero_105", Amount = 1 }, { Currency = "GLD", Amount = 20000 } } },
  { SKU = "sale_hour", Currency = "DIA", Price = 50, Time_Limit = 3600, Image = pic("m"),
    Payload = { { Currency = "TokenSummonHero", Amount = 3 } } },
})

tbl_shop_returned = cards({
  { SKU = "returned_welcome", Currency = "GLD", Price = 1000, Account_Limit = 1, Image = pic("l"),
    Payload = { { Currency = "DIA", Amount = 300 } } },
})

-- The table shop's bundle tab: a group of three, shown under its bar.
tbl_shop_bundle = cards({
  { SKU = "bundle_a", Group = "bundle_group_growth", Currency = "DIA", Price = 300, Week_Limit = 1, Image = pic("l"),
    Payload = { { Currency = "TokenTalent", Amount = 20 } } },
  { SKU = "bundle_b", Group = "bundle_group_growth", Currency = "DIA", Price = 300, Week_Limit = 1, Image = pic("m"),
    Payload = { { Currency = "TokenSkill", Amount = 20 } } },
  { SKU = "bundle_c", Group = "bundle_group_growth", Currency = "DIA", Price = 300, Week_Limit = 1, Image = pic("s"),
    Payload = { { Currency = "TokenAwake", Amount = 10 } } },
  { SKU = "bundle_gold", Currency = "GLD", Price = 1000, Image = pic("s"),
    Payload = { { Currency = "TokenDungeonTicketDia", Amount = 1 } } },
})

-- The pass page's offers: description and banner per pass.
tbl_shop_vip = {
  vip7 = { Description = "vip7_desc", Image = { { TW = "shop_banner_vip7_TW", EN = "shop_banner_vip7_EN" } } },
  vip30 = { Description = "vip30_desc", Image = { { TW = "shop_banner_vip30_TW", EN = "shop_banner_vip30_EN" } } },
}
