-- The reward wheel's eight segments: "item_value" is the label of segment "index1".."index8".
tbl_turntable = {
  index1 = { item_value = "100" },
  index2 = { item_value = "200" },
  index3 = { item_value = "300" },
  index4 = { item_value = "500" },
  index5 = { item_value = "800" },
  index6 = { item_value = "1000" },
  index7 = { item_value = "1500" },
  index8 = { item_value = "3000" },
}
