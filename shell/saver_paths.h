// Where the saver keeps its settings and finds its pictures.  A binary run from
// its build or unpacked folder keeps both beside itself ("kanvo.ini" and
// "Pictures"); an installed binary, known by the mark the installation leaves,
// keeps its settings in the user's configuration folder and takes the pictures
// from the user's pictures folder unless a "Pictures" folder stands beside it.
#pragma once

#include <string>

#include "scene/saver_scene_base.h"

namespace kanvo {

struct SaverEnvironment {
    std::string modulePath;     // the running binary
    std::string xdgConfigHome;  // $XDG_CONFIG_HOME (may be empty)
    std::string home;           // $HOME (may be empty)
};

// Whether the binary at `modulePath` was installed: the mark file at
// `markRelative` (a path from the binary's folder) exists.
bool IsInstalledBinary(const std::string& modulePath, const std::string& markRelative);

// Whether a run with no loadable picture paints the built-in sample pictures:
// yes, unless KANVO_NO_SAMPLE_PICTURES is set to a non-empty value (then the run
// ends with the failure, as a tool's does; the tests of the failure paths use it).
bool SamplePicturesWanted();

// The settings file and pictures folder for the binary (with the sample pictures
// as SamplePicturesWanted says); for an installed one the
// settings folder is created (mode 0700) when missing.  Without a usable home the
// settings are the defaults and are not kept.
SceneSetup SaverSceneSetup(const SaverEnvironment& environment, bool installed);

}  // namespace kanvo
