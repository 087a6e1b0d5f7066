#include "shell/saver_paths.h"

#include <sys/stat.h>

#include "config/settings.h"
#include "os/user_dirs.h"

namespace kanvo {

namespace {

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool Exists(const std::string& path, bool folder)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && (folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode));
}

}  // namespace

bool IsInstalledBinary(const std::string& modulePath, const std::string& markRelative)
{
    if (modulePath.empty() || markRelative.empty()) {
        return false;
    }
    return Exists(FolderOf(modulePath) + "/" + markRelative, false);
}

bool SamplePicturesWanted() { return EnvironmentValue("KANVO_NO_SAMPLE_PICTURES").empty(); }

SceneSetup SaverSceneSetup(const SaverEnvironment& environment, bool installed)
{
    SceneSetup setup;
    setup.samplesWhenNoPicture = SamplePicturesWanted();
    const std::string folder = FolderOf(environment.modulePath);
    const std::string besidePictures = folder + "/Pictures";
    if (!installed) {
        setup.iniPath = SettingsIniPath(environment.modulePath);
        setup.picturesFolder = besidePictures;
        return setup;
    }
    const std::string configHome = ConfigHomeFolder(environment.xdgConfigHome, environment.home);
    if (!configHome.empty()) {
        const std::string settingsFolder = configHome + "/kanvo";
        // A folder that cannot be made leaves the path: loading gives the
        // defaults and saving fails quietly, as with any unwritable file.
        MakePrivateFolder(settingsFolder);
        setup.iniPath = settingsFolder + "/kanvo.ini";
    }
    if (Exists(besidePictures, true)) {
        setup.picturesFolder = besidePictures;  // the folder alone, as beside a build
    } else {
        setup.picturesFolder = PicturesFolderOfUser(configHome, environment.home);
        setup.picturesLibrary = true;  // the user's library: with its subfolders
    }
    return setup;
}

}  // namespace kanvo
