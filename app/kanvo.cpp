// The saver's executable: the window layer on SDL and Xlib, the scene with its
// settings file and pictures folder, and the run mode the arguments ask for.
#include <optional>
#include <string>
#include <vector>

#include "os/module_path.h"
#include "os/user_dirs.h"
#include "present/sdl_framework.h"
#include "scene/saver_scene_base.h"
#include "shell/entry.h"
#include "shell/saver_paths.h"

#ifndef KANVO_INSTALL_MARK
#define KANVO_INSTALL_MARK ""
#endif

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // --help, --version and a bad option are answered before any window.
    kanvo::SaverOptions options;
    if (const std::optional<int> answered = kanvo::ReadSaverOptions(arguments, &options)) {
        return *answered;
    }
    kanvo::SaverEnvironment environment;
    environment.modulePath = kanvo::ModulePath();
    environment.xdgConfigHome = kanvo::EnvironmentValue("XDG_CONFIG_HOME");
    environment.home = kanvo::EnvironmentValue("HOME");
    const bool installed = kanvo::IsInstalledBinary(environment.modulePath, KANVO_INSTALL_MARK);

    // The framework comes first: it gives the settings' defaults the real size of
    // the primary display.
    kanvo::SdlFramework framework;
    return kanvo::SaverMain(options, kanvo::EnvironmentValue("XSCREENSAVER_WINDOW"), framework, [&] {
        kanvo::SceneSetup setup = kanvo::SaverSceneSetup(environment, installed);
        if (!options.picturesFolder.empty()) {
            setup.picturesFolder = options.picturesFolder;
        }
        return kanvo::CreateSaverScene(setup);
    });
}
