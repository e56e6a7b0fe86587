/*
 * Hands out the singletons unless Use has set replacements, which are kept as plain pointers and
 * so must outlive their use here.
 */
#include "shell/services.h"

#include "core/nexus.h"
#include "net/web_api.h"

namespace {
moxa::WebAPI* webAPI = nullptr;
moxa::Nexus* nexus = nullptr;
}  // namespace

moxa::WebAPI& ShellServices::WebAPI() { return webAPI ? *webAPI : moxa::WebAPI::Instance(); }
moxa::Nexus& ShellServices::Nexus() { return nexus ? *nexus : moxa::Nexus::Instance(); }
void ShellServices::Use(moxa::WebAPI* api, moxa::Nexus* manager) {
  webAPI = api;
  nexus = manager;
}
