-- Training: what a level of each kind gives and what the next level costs in gold. The
-- highest level of each kind is "train_" .. kind in tbl_config.
local per_level = {
  ATK = 5, HP = 50, RHP = 2, CRITACC = 0.2, CRITFAC = 1.5,
  Double_CRITACC = 0.1, Double_CRITFAC = 2, Final_ATK = 0.5, Normal_ATK = 1,
}
local base_gold = {
  ATK = 100, HP = 100, RHP = 150, CRITACC = 200, CRITFAC = 200,
  Double_CRITACC = 400, Double_CRITFAC = 400, Final_ATK = 800, Normal_ATK = 300,
}

-- The stat a training of this type gives at this level.
function Train_Calculate(trainType, level)
  local step = per_level[trainType]
  if not step then error("unknown training " .. tostring(trainType)) end
  return step * level
end

-- The gold a training of this type costs to go from this level to the next.
function Train_Calculate_Gold(trainType, level)
  local base = base_gold[trainType]
  if not base then error("unknown training " .. tostring(trainType)) end
  return math.floor(base * 1.08 ^ level + 0.5)
end
