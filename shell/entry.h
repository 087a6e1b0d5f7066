// The saver's entry point: the single-instance rule, the run mode chosen from the
// arguments, the run, and the exit code.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "present/framework.h"
#include "shell/arguments.h"
#include "shell/saver_options.h"
#include "shell/saver_shell.h"

namespace kanvo {

// The name of the single-instance lock.
inline constexpr const char* kInstanceLockName = "DIDO";
// How long the end of a run waits for the pictures' workers to stop.
inline constexpr int kWorkerStopMilliseconds = 200;

// Runs the saver with `arguments` (the program's name left out) on `framework`:
// returns 1 at once when another instance holds the lock (not for runs hosted by
// an X11 screen-saver host), else the run's exit code.  The options are read as
// ReadSaverOptions does (a bad one: 2, --help and --version: 0, no run); the
// pictures folder of --pictures-dir is left to `createScene`'s caller, which
// uses the other form.
int SaverMain(const std::vector<std::string>& arguments, const std::string& xscreensaverWindow, Framework& framework,
              const SceneFactory& createScene);

// The same with the options already read: the run mode from their run
// arguments, the scene `createScene` makes with their settings put over the
// file's for this run, and the frame-rate readout over it when asked for.
int SaverMain(const SaverOptions& options, const std::string& xscreensaverWindow, Framework& framework,
              const SceneFactory& createScene);

// `createScene` with the options' settings and readout applied to its scene.
SceneFactory WithSaverOptions(const SaverOptions& options, SceneFactory createScene);

// The run-mode object a request asks for.
std::unique_ptr<CSaverShell> CreateShell(const RunRequest& request, Framework& framework,
                                         const SceneFactory& createScene);

}  // namespace kanvo
