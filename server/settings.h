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
  // The payloads of one profile read, together.
  std::size_t profileAnswerBytes = std::size_t{16} << 20;
  // Keys, and bytes of keys and values, in one player's account store.
  std::size_t storeKeys = 20000;
  std::size_t storeBytes = std::size_t{64} << 20;
  // Game-log rows kept per player; the oldest go first.
  std::size_t gameLogRows = 10000;
  // Invitations one player has out at once, and friends one player has.
  std::size_t pendingInvites = 50;
  std::size_t friends = 200;
  // User ids made for one address in any minute.
  std::size_t newUidsPerMinute = 20;
  // Open connections from one address; more are closed as they come.
  std::size_t connectionsPerAddress = 128;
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
  // Idle keep-alive connections close after this long (longer than the client's heartbeat, so a
  // playing client keeps its connection).
  int keepAliveSeconds = 75;
  // A request's headers and body must have come within this long of its first byte.
  int requestSeconds = 30;
  // A rejected invitation is not sent again to the same player before this long.
  std::int64_t inviteAfterRejectSeconds = 86400;
  bool durableCommits = false;
  // Not in the settings file: the embedded server leaves its databases' logs at a stop, so that
  // the process ends without waiting for the disk (see DatabaseOptions).
  bool checkpointOnClose = true;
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
