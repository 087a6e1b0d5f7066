#include "shell/saver_paths.h"

#include <windows.h>

#include "config/settings.h"
#include "core/utf16.h"
#include "os/module_path.h"
#include "os/user_dirs.h"

// Where the saver keeps its settings on Windows. The settings file
// is the module's path with ".ini" and the pictures are the folder "Pictures"
// beside it. A saver installed where the user cannot write (the system folder)
// keeps its settings in the user's application-data folder instead, in
// "Kanvo\<module name>.ini", and takes the pictures from the user's Pictures
// Known Folder (wherever it was redirected: OneDrive, a server) and its
// subfolders ("Camera Roll", "Screenshots"), unless a "Pictures" folder stands
// beside it, which is read alone as for a saver that is not installed.

namespace kanvo {

namespace {

std::wstring WideOf(const std::string& text)
{
    const std::u16string units = Utf16FromUtf8(text);
    return std::wstring(units.begin(), units.end());
}

bool IsFolder(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(WideOf(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Whether the folder takes a new file from this user: a probe file made and
// deleted at once.
bool FolderTakesNewFiles(const std::string& folder)
{
    const std::wstring probe = WideOf(folder) + L"\\.kanvo-write-probe-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    ::CloseHandle(file);
    return true;
}

std::string FileName(const std::string& path)
{
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace

bool IsInstalledBinary(const std::string& modulePath, const std::string&)
{
    // Installed here means placed where the user cannot write beside it.
    return !modulePath.empty() && !FolderTakesNewFiles(ParentFolder(modulePath));
}

bool SamplePicturesWanted() { return EnvironmentValue("KANVO_NO_SAMPLE_PICTURES").empty(); }

SceneSetup SaverSceneSetup(const SaverEnvironment& environment, bool installed)
{
    SceneSetup setup;
    setup.samplesWhenNoPicture = SamplePicturesWanted();
    const std::string folder = ParentFolder(environment.modulePath);
    const std::string besidePictures = folder + "\\Pictures";
    if (!installed) {
        setup.iniPath = SettingsIniPath(environment.modulePath);
        setup.picturesFolder = besidePictures;
        return setup;
    }
    const std::string dataFolder = ConfigHomeFolder(environment.xdgConfigHome, environment.home);
    if (!dataFolder.empty()) {
        const std::string settingsFolder = dataFolder + "\\Kanvo";
        // A folder that cannot be made leaves the path: loading gives the
        // defaults and saving fails quietly, as with any unwritable file.
        MakePrivateFolder(settingsFolder);
        setup.iniPath = SettingsIniPath(settingsFolder + "\\" + FileName(environment.modulePath));
    }
    if (IsFolder(besidePictures)) {
        setup.picturesFolder = besidePictures;  // the folder alone, as beside the saver
    } else {
        setup.picturesFolder = PicturesFolderOfUser(dataFolder, environment.home);
        setup.picturesLibrary = true;  // the user's library: with its subfolders
    }
    return setup;
}

}  // namespace kanvo
