/*
 * Sets the process up so that scenes can be loaded: script bindings, the world, the profile
 * service, game data, the message-box link, the terms and then the package's documents. A term
 * sheet or archive that cannot be read is logged and does not stop the start. The scene provider
 * is installed last, after the template source has been set.
 */
#include "shell/process_start.h"

#include "core/localizer.h"
#include "core/lua_exports.h"
#include "core/lua_exports_quest.h"
#include "core/msgbox.h"
#include "engine/application.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/template.h"
#include "gamedata/game_data.h"
#include "gamedata/lua_exports.h"
#include "net/lua_exports.h"
#include "net/lua_exports_game.h"
#include "net/profile_service.h"
#include "net/web_api.h"
#include "shell/lua_exports.h"
#include "shell/lua_exports_widgets.h"
#include "shell/msgbox_panel.h"
#include "shell/package_documents.h"
#include "shell/services.h"
#include "shell/tutorial_layer.h"
#include "world/startup.h"

#include <memory>

bool ImportPackageTerms() {
  auto path = engine::Application::packagePath() / kPackageTermSheet;
  auto sheet = engine::files::Read(path);
  if (!sheet) {
    engine::Log::Errorf("<PrepareProcess> the package has no term sheet {}", path.string());
    return false;
  }
  std::string why;
  if (!moxa::LocalizationTerms::Instance().ImportCsv(*sheet, &why)) {
    engine::Log::Errorf("<PrepareProcess> the term sheet {} is unreadable: {}", path.string(), why);
    return false;
  }
  return true;
}

void PrepareProcess() {
  moxa::RegisterCoreLuaExports();
  moxa::RegisterQuestLuaExports();
  moxa::RegisterNetLuaExports();
  game::RegisterGameLuaExports();
  moxa::InstallWorld();
  RegisterGameDataLuaExports();
  RegisterShellLuaExports();
  RegisterWidgetLuaExports();

  // The static owns the service for the rest of the process. On a second call the new service
  // becomes current before the assignment releases the old one, so the current pointer never names
  // a destroyed object.
  static std::unique_ptr<moxa::WebAPIProfileService> profiles;
  auto current = std::make_unique<moxa::WebAPIProfileService>(ShellServices::WebAPI());
  moxa::ProfileService::SetCurrent(current.get());
  profiles = std::move(current);
  GameData::Install();
  Msgbox::Register(std::make_shared<MsgboxPresenter>());
  TutorialLayer::RegisterLink();
  ImportPackageTerms();

  std::string why;
  auto documents = PackageDocuments(why);
  if (!documents) engine::Log::Errorf("<PrepareProcess> {}", why);
  // When the package was refused, an empty source is installed and the start goes on, with the
  // reason already in the log.
  engine::Templates::SetSource(documents ? std::move(*documents) : engine::DocumentSource());
  engine::Runtime::Get().scenes().SetProvider(engine::Templates::SceneProvider());
}
