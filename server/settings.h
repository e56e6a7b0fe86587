#pragma once
// The game server's settings: defaults here, then a JSON settings file, then the command line.
#include "net/envelope.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace moxa::server {

struct Limits {
  // Whole request body; larger requests are refused before they are read.
  std::size_t requestBytes = std::size_t{8} << 20;
  // One account value ("accountapi/SetDataEx").
  std::size_t valueBytes = std::size_t{1} << 20;
  // One key of the account store, a leaderboard name, a counter key.
  std::size_t keyBytes = 512;
  // Rows of one "SetDataEx", keys of one "GetDataEx", ids of one profile read.
  std::size_t itemsPerRequest = 1000;
  // Each plain text field: names, icon and brief, mail texts, remarks.
  std::size_t textBytes = 16384;
  // The public profile payload (an export of the whole account).
  std::size_t profilePayloadBytes = std::size_t{2} << 20;
  // One mail payload.
  std::size_t mailPayloadBytes = std::size_t{64} << 10;
  // One news file.
  std::size_t newsFileBytes = std::size_t{4} << 20;
};

struct Settings {
  std::string bindAddress = "127.0.0.1";
  int port = 8080;
  std::filesystem::path database = "moxa-server.db";
  // Holds "patch/" (manifest, signature, archives) and "news/" (the news workbooks).
  std::filesystem::path contentDir = ".";
  // Override the two folders inside contentDir.
  std::filesystem::path patchDir;
  std::filesystem::path newsDir;
  int threads = 16;

  // The version answer.
  std::string latestVersion = "1.0.0";
  std::string minVersion = "1.0.0";
  bool maintenance = false;
  // Empty: this server's own "/patch" address.
  std::string patchUri;
  std::string storeUri;

  // Ed25519 public key (base64url) that signs identity tokens; empty refuses provider accounts.
  std::string identityPublicKey;

  // The envelope values shared with every client (built-in defaults).
  Crypto::EnvelopeSettings envelope;

  std::int64_t sessionTtlSeconds = 86400;
  // Leaderboard seasons: cycle n runs from epoch + n * length for length seconds.
  std::int64_t rankCycleSeconds = 604800;
  std::int64_t rankCycleEpoch = 1704067200;  // 2024-01-01 00:00 UTC, a Monday
  // Idle keep-alive connections close after this long (also bounds how long Stop waits).
  int keepAliveSeconds = 1;
  bool durableCommits = false;
  Limits limits;

  std::filesystem::path PatchFolder() const { return patchDir.empty() ? contentDir / "patch" : patchDir; }
  std::filesystem::path NewsFolder() const { return newsDir.empty() ? contentDir / "news" : newsDir; }
  std::filesystem::path SiteFolder() const { return contentDir / "site"; }
};

// Reads a settings file over `settings`: only the members it names change; relative paths are
// taken from the file's folder. False with `error` set when the file can't be read, is not a
// JSON object, names an unknown member or gives one of the wrong type.
bool LoadSettingsFile(const std::filesystem::path& file, Settings& settings, std::string& error);
// The same for settings JSON text (paths relative to `base`).
bool ApplySettingsJson(const std::string& text, const std::filesystem::path& base, Settings& settings,
                       std::string& error);
// Checks values a file or the command line may have got wrong; false with `error` set.
bool ValidateSettings(const Settings& settings, std::string& error);

}  // namespace moxa::server
