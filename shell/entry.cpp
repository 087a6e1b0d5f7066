#include "shell/entry.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/printable_text.h"
#include "os/diagnostics.h"
#include "os/instance_lock.h"
#include "os/quit_signal.h"
#include "scene/artwork_slots.h"
#include "shell/frame_rate_readout.h"
#include "shell/no_pictures_notice.h"

namespace kanvo {

std::unique_ptr<CSaverShell> CreateShell(const RunRequest& request, Framework& framework,
                                         const SceneFactory& createScene)
{
    switch (request.mode) {
        case RunMode::kFullScreen:
            return std::make_unique<CFullScreenShell>(framework, createScene);
        case RunMode::kPreview:
            return std::make_unique<CPreviewShell>(framework, createScene, request.parent, request.hosted);
        case RunMode::kConfiguration:
        default: {
            const WindowHandle parent = request.parentIsForeground ? framework.GetForegroundWindow() : request.parent;
            return std::make_unique<CConfigShell>(framework, createScene, parent);
        }
    }
}

SceneFactory WithSaverOptions(const SaverOptions& options, SceneFactory createScene)
{
    return [settings = options.settings, showFrameRate = options.showFrameRate,
            createScene = std::move(createScene)]() -> std::unique_ptr<CSaverSceneBase> {
        std::unique_ptr<CSaverSceneBase> scene = createScene();
        if (scene == nullptr) {
            return scene;
        }
        scene->GetSettings().SetOverrides(settings);
        scene = std::make_unique<NoPicturesNoticeScene>(std::move(scene));
        if (showFrameRate) {
            return std::make_unique<FrameRateScene>(std::move(scene));
        }
        return scene;
    };
}

int SaverMain(const std::vector<std::string>& arguments, const std::string& xscreensaverWindow, Framework& framework,
              const SceneFactory& createScene)
{
    SaverOptions options;
    if (const std::optional<int> answered = ReadSaverOptions(arguments, &options)) {
        return *answered;
    }
    return SaverMain(options, xscreensaverWindow, framework, createScene);
}

int SaverMain(const SaverOptions& options, const std::string& xscreensaverWindow, Framework& framework,
              const SceneFactory& createScene)
{
    // From here on SIGTERM and SIGINT end the run through the quit message.
    InstallQuitSignalHandlers();
    const RunRequest request = ParseRunArguments(options.runArguments, xscreensaverWindow);
    if (!request.warning.empty()) {
        WriteDiagnosticF("kanvo: %s\n", PrintableText(request.warning).c_str());
    }
    std::optional<InstanceLock> lock;
    if (!request.hosted) {
        lock.emplace(kInstanceLockName);
        if (lock->State() == InstanceLockState::kHeldElsewhere) {
            return 1;
        }
        if (lock->State() == InstanceLockState::kUnavailable) {
            // Only a holder means a second instance; without a lock the run goes on.
            WriteDiagnosticF("kanvo: running without the single-instance lock: %s\n",
                             PrintableText(lock->Problem()).c_str());
        }
    }
    int exitCode = 0;
    try {
        std::unique_ptr<CSaverShell> shell = CreateShell(request, framework, WithSaverOptions(options, createScene));
        exitCode = shell->Run();
    } catch (const ResultError& error) {
        // The scene could not even be made (its settings or pictures).
        framework.DisplayErrorMessage(error.code(), error.what());
        exitCode = framework.GetExitCode();
    } catch (const std::exception& error) {
        framework.DisplayErrorMessage(kFail, error.what());
        exitCode = framework.GetExitCode();
    }
    // A worker may be deep in a decode or a preparation: it is told to stop, and
    // the run waits for it a little only.  One that does not stop in time (a read
    // the kernel holds, say) is left to the process's end, which then skips the
    // destructors that would wait for it.  Nothing of a worker's is kept across
    // runs, so nothing half-done is left behind.
    if (!StopAllProcessWorkers(kWorkerStopMilliseconds)) {
        WriteDiagnosticF("kanvo: a picture was still loading at the end; not waiting for it\n");
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}

}  // namespace kanvo
