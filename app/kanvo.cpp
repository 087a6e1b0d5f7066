// The saver's executable: the window layer on SDL and Xlib, the scene with its
// settings file and pictures folder, and the run mode the arguments ask for.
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
    kanvo::SaverEnvironment environment;
    environment.modulePath = kanvo::ModulePath();
    environment.xdgConfigHome = kanvo::EnvironmentValue("XDG_CONFIG_HOME");
    environment.home = kanvo::EnvironmentValue("HOME");
    const bool installed = kanvo::IsInstalledBinary(environment.modulePath, KANVO_INSTALL_MARK);

    // The framework comes first: it gives the settings' defaults the real size of
    // the primary display.
    kanvo::SdlFramework framework;
    return kanvo::SaverMain(arguments, kanvo::EnvironmentValue("XSCREENSAVER_WINDOW"), framework,
                            [&] { return kanvo::CreateSaverScene(kanvo::SaverSceneSetup(environment, installed)); });
}
