-- Chests by id: what the chest screens show and how long a chest waits before it opens.
--   WaitTime   minutes from unlocking to opening
--   Icon       its sprite in the interface atlas
--   PayUnlock  diamonds that open it at once
--   Content    the text key of what it holds
-- Each chest id is also the name of its drop table (tbl_drop.lua); Startup makes a template
-- of every row. Chests are owned one instance each, never stacked.
tbl_chest_base = {
  tbl_chest1 = { id = "tbl_chest1", Stackable = false, WaitTime = 5, Icon = "chest_wood", PayUnlock = 10,
                 Content = "chest_content_1" },
  tbl_chest2 = { id = "tbl_chest2", Stackable = false, WaitTime = 30, Icon = "chest_silver", PayUnlock = 40,
                 Content = "chest_content_2" },
  tbl_chest3 = { id = "tbl_chest3", Stackable = false, WaitTime = 120, Icon = "chest_gold", PayUnlock = 120,
                 Content = "chest_content_3" },
  tbl_chest4 = { id = "tbl_chest4", Stackable = false, WaitTime = 480, Icon = "chest_royal", PayUnlock = 300,
                 Content = "chest_content_4" },
}
