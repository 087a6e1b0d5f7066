// The saver's executable on Windows, kanvo.scr: the arguments as the system's
// screen-saver conventions pass them ("/s", "/p N", "/c:N", none), read from the
// wide command line so that nothing depends on the system's code page; the
// settings beside the module, or in the user's application-data folder where
// that folder cannot be written.
#include <optional>
#include <string>
#include <vector>

#include "core/utf16.h"
#include "os/module_path.h"
#include "os/user_dirs.h"
#include "present/sdl_framework.h"
#include "scene/saver_scene_base.h"
#include "shell/entry.h"
#include "shell/saver_paths.h"

// Last: the Windows headers' macros (SendMessage, ...) must not rename the
// project's own declarations above.
#include <windows.h>
// After windows.h: the shell header needs its types.
#include <shellapi.h>

namespace {

std::vector<std::string> CommandLineArguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** list = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (list == nullptr) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        const std::wstring_view argument(list[i]);
        arguments.push_back(kanvo::Utf8FromUtf16(std::u16string(argument.begin(), argument.end())));
    }
    ::LocalFree(list);
    return arguments;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    const std::vector<std::string> arguments = CommandLineArguments();
    kanvo::SaverOptions options;
    if (const std::optional<int> answered = kanvo::ReadSaverOptions(arguments, &options)) {
        return *answered;
    }
    kanvo::SaverEnvironment environment;
    environment.modulePath = kanvo::ModulePath();
    environment.xdgConfigHome = kanvo::EnvironmentValue("APPDATA");
    environment.home = kanvo::EnvironmentValue("USERPROFILE");
    const bool installed = kanvo::IsInstalledBinary(environment.modulePath, "");

    // The framework comes first: it gives the settings' defaults the real size of
    // the primary display.
    kanvo::SdlFramework framework;
    return kanvo::SaverMain(options, std::string(), framework, [&] {
        kanvo::SceneSetup setup = kanvo::SaverSceneSetup(environment, installed);
        if (!options.picturesFolder.empty()) {
            setup.picturesFolder = options.picturesFolder;
        }
        return kanvo::CreateSaverScene(setup);
    });
}
