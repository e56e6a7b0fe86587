#pragma once
// Templates::Load for callers to whom a missing template is an ordinary answer: a template the
// installed source does not have gives null without a log line; one that is refused is still
// logged with its reasons.
#include "engine/game_object.h"

#include <string_view>

namespace engine {

GameObject* FindTemplate(std::string_view name);

}  // namespace engine
