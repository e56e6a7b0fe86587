#pragma once
// What the client does once, before its first scene: every library's script exports, the web
// API client as the profiles' view of the server, the game data's install step, the shell's
// message box behind core's face, the package's term sheet in the terms library, and the
// package's own archives as the source of templates and scenes (the boot scene patches, then
// hands over to the patched archives). A step that fails is logged and skipped.
//
// Safe to call again (tests call it after each runtime reset): what is done once stays done.

// The term sheet's file in the application package.
inline constexpr const char* kPackageTermSheet = "terms.csv";

void PrepareProcess();

// Merges the package's term sheet; false (logged) when it is missing or unreadable.
bool ImportPackageTerms();
