/*
 * Tracks tutorial progress as a step number; once the step exceeds the total, SetTutorailStep
 * changes nothing more.
 */
#include "gamedata/game_data.h"
#include "gamedata/global.h"

bool GameData::IsTutorailComplete() {
  const auto& g = Global::State();
  return g.TutorailCompleteStep > g.TutorailCompleteStepTotal;
}

void GameData::SetTutorailStep(int Step) {
  if (IsTutorailComplete()) return;
  SetProfile(kTutorialStepKey, static_cast<std::int64_t>(Step));
  Global::State().TutorailCompleteStep = Step;
}
