-- Account levels. XP: level -> account experience ("AXP") needed to reach the next level.
-- The last level (60) has no row: experience beyond it waits.
tbl_account_basis = { XP = {} }
for level = 1, 59 do
  tbl_account_basis.XP[level] = 100 * level + 20 * level * level
end
