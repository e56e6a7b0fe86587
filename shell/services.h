#pragma once
// The process-wide services the boot and sign-in scenes work through: the web API client and
// the archive manager singletons, unless a test put its own in.
namespace moxa {
class Nexus;
class WebAPI;
}  // namespace moxa

struct ShellServices {
  static moxa::WebAPI& WebAPI();
  static moxa::Nexus& Nexus();
  // nullptr: the singleton again. Main thread only.
  static void Use(moxa::WebAPI* webAPI, moxa::Nexus* nexus);
};
