// A scene over a temporary pictures folder, its own artwork slots and a recording
// presenter, with the idle sleep counted instead of slept.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "picture/png_image.h"
#include "scene/saver_scene.h"
#include "tests/support/recording_presenter.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_picture.h"

namespace kanvo::test {

struct SceneRig {
    explicit SceneRig(int viewportWidth = 1280, int viewportHeight = 720) : device(viewportWidth, viewportHeight)
    {
        scene = std::make_unique<CSaverScene>(SceneSetup{"", dir.Path().string()}, slots);
        scene->SetSleepFunction([this](int milliseconds) {
            ++sleeps;
            sleptMilliseconds += milliseconds;
        });
    }
    ~SceneRig()
    {
        scene->Shutdown();
        scene.reset();
    }

    // A sample picture of the given size as a PNG file in the folder.
    std::string AddPicture(const std::string& name, int width, int height, int variant = 0)
    {
        const ArgbImage image = DrawSamplePicture(width, height, variant);
        const std::string path = dir.File(name);
        WritePngFile(path, image.texels.data(), width, height, width, false);
        return path;
    }
    std::string AddCorrupt(const std::string& name)
    {
        const std::string path = dir.File(name);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs("\x89PNG\r\n\x1a\n this is not a picture", f);
        std::fclose(f);
        return path;
    }

    // Makes the device objects and has the scene wait for each artwork's
    // preparation, drawing `speed` steps a frame; true when the objects were made.
    bool Start(int speed)
    {
        scene->SetWaitForPreparation(true);
        scene->Speed = speed;
        return scene->CreateDeviceObjects(device) == kOk;
    }

    // One frame as the run modes drive it; returns whether the update slept.
    bool Frame()
    {
        const int before = sleeps;
        scene->OnFrameMove(device, 0.0, 0.0f);
        if (scene->HasNewFrame()) {
            scene->Render(device, 0.0, 0.0f);
            ++composed;
        }
        return sleeps != before;
    }

    // Frames until `done` holds, at most `limit`; true when it held.
    template <typename Done> bool FramesUntil(Done done, int limit = 100000)
    {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }

    // Waits (in real time, at most 30 s) until the next artwork is decoded.
    bool WaitForNextDecoded()
    {
        for (int i = 0; i < 30000; ++i) {
            if (slots.next && slots.next->IsDecoded()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    TempDir dir{"kanvo-scene"};
    ArtworkSlots slots;
    RecordingPresenter device;
    std::unique_ptr<CSaverScene> scene;
    int sleeps = 0;
    int sleptMilliseconds = 0;
    int composed = 0;
};

}  // namespace kanvo::test
