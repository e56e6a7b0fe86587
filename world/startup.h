#pragma once
// The client's start-up once its archives are ready, in one call: every subsystem's script
// exports, the web API client as the profiles' view of the server, the archive manager as the
// source of templates and scenes, the rule scripts (require('startup'), then the global
// Startup) and the rule-hook bindings. From then on the scene roots' frame pump
// (world/fabrik.h) keeps the interpreter, the server link and the account going.
#include "core/lua/value.h"

#include <stdexcept>
#include <string>

namespace moxa {

class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The world's part of the process set-up: its script exports, the team logs' agent disposer
// and the animator controllers of the archives (through the current asset source). StartWorld does it; a boot that
// starts the scripts itself calls it first.
void InstallWorld();

// Throws StartupError naming the step that failed (a script error carries its message).
void StartWorld();

// What team logs do with the agent a rule script made for a unit, once its values are read:
// the agent's scene object is destroyed (anything else is left alone). StartWorld installs it.
void DisposeScriptAgent(const lua::Value& agent);

}  // namespace moxa
