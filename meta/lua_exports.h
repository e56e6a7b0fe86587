#pragma once
// The shop and reward screens as the scripts see them: CS.ShopMenu, CS.Shop and CS.AdCollect
// (their Instance and buttons) and CS.ShowRewardObj (Init). Calling it again does nothing.
void RegisterMetaLuaExports();
