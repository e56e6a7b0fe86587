#pragma once
// The server link's classes as the scripts see them; the application calls this at start-up,
// after RegisterCoreLuaExports and before the first script. Calling it again does nothing.
namespace moxa {

// CS.MOXA.MailHub and the mail record CS.MOXA.WebAPI.MailDesc with its States.
void RegisterNetLuaExports();

}  // namespace moxa
