// moxa-pack: packs content/ into asset archives with their signed manifest, and makes the
// signing key pair.
//
//   moxa-pack keygen --private keys/content-key.pem --public keys/content-key.pub.pem
//   moxa-pack pack --content content --key keys/content-key.pem --out package --out patch
#include "app/component_registry.h"
#include "engine/files.h"
#include "tools/packer.h"
#include "tools/signing.h"
#include "world/navigation.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  CLI::App app{"moxa-pack: builds the content pack's archives and signed manifest"};
  // Exactly one subcommand must be given. The required options of the other one are then not asked
  // for.
  app.require_subcommand(1);

  std::string privatePath, publicPath;
  auto* keygen = app.add_subcommand("keygen", "make the Ed25519 signing key pair (an existing private key is kept)");
  keygen->add_option("--private", privatePath, "private key file (PEM, owner-only)")->required();
  keygen->add_option("--public", publicPath, "public key file (PEM)")->required();

  std::string content, keyPath;
  std::vector<std::string> outDirs;
  auto* pack = app.add_subcommand("pack", "pack a content folder per its archives.json");
  pack->add_option("--content", content, "content folder holding archives.json")
      ->required()
      ->check(CLI::ExistingDirectory);
  pack->add_option("--key", keyPath, "private signing key (PEM)")->required()->check(CLI::ExistingFile);
  pack->add_option("--out", outDirs, "output folder (repeatable: each gets the same files)")->required();

  CLI11_PARSE(app, argc, argv);

  try {
    // Making keys needs neither content nor component types, so it is done before either is
    // touched.
    if (keygen->parsed()) {
      moxa::pack::EnsureKeyPair(privatePath, publicPath);
      return 0;
    }
    // The file existed when the options were checked, but reading it can still fail; the throw
    // ends in the handler below with exit code 1.
    auto key = engine::files::Read(keyPath);
    if (!key) throw moxa::pack::PackError("can't read " + keyPath);
    // Must come before Pack, which checks the content against the registered types.
    moxa::app::RegisterEveryComponentType();
    std::vector<std::filesystem::path> dirs(outDirs.begin(), outDirs.end());
    moxa::pack::PackOptions options;
    // The layers come from the world code, so that the packer and the game share one definition of
    // them.
    options.navigationLayers = moxa::NavigationLayers();
    auto result = moxa::pack::Pack(content, *key, dirs, options);
    // One "name crc" line per archive on standard output. Errors go to standard error, so the list
    // can be piped on.
    for (auto& [name, crc] : result.archives) fmt::print("{} {}\n", name, crc);
    return 0;
  } catch (const std::exception& e) {
    // Every failure after option parsing that throws a standard exception ends here, for both
    // subcommands.
    std::fprintf(stderr, "moxa-pack: %s\n", e.what());
    return 1;
  }
}
