#include "gamedata/hero_data.h"

void HeroData::Awake() { State().Instance = this; }
