-- System texts by key, one column per interface language.
loca_system = {
  days = { TW = "天", EN = "d " },
  hours = { TW = "時", EN = "h " },
  minutes = { TW = "分", EN = "m " },
  seconds = { TW = "秒", EN = "s" },
  network_error = { TW = "網路連線失敗，請稍後再試。", EN = "The network is unavailable. Please try again later." },
  friend_gift = { TW = "好友的禮物", EN = "A gift from a friend" },
  confirm = { TW = "確定", EN = "OK" },
  cancel = { TW = "取消", EN = "Cancel" },
  data_error = {
    TW = "資料儲存失敗，遊戲將會關閉。",
    EN = "Your progress could not be saved. The game will close.",
  },
}
