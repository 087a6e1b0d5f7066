// Many hand-overs between the main thread and the artworks' workers, with device
// resets in between: run under ThreadSanitizer by CI.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/scene_rig.h"

namespace kanvo {
namespace {

TEST(SceneHandOverThreadTest, ManyShortArtworksHandOverCleanly)
{
    test::SceneRig rig(320, 200);
    const char* names[] = {"p0.png", "p1.png", "p2.png", "p3.png"};
    for (int i = 0; i < 4; ++i) {
        rig.AddPicture(names[i], 48 + 16 * i, 64 - 8 * i, i);
    }
    CSaverScene& s = *rig.scene;
    s.Speed = 20000;
    s.Duration = 0;
    // Sleep for real but briefly, so that the workers get on while the main thread
    // keeps polling their flags.
    s.SetSleepFunction([](int) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    ASSERT_EQ(s.CreateDeviceObjects(rig.device), kOk);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int frames = 0;
    int resets = 0;
    while (s.PicturesFinished() + resets < 30 && std::chrono::steady_clock::now() < deadline) {
        rig.Frame();
        if (++frames % 31 == 0) {
            // A device loss at a random moment of some artwork's preparation.
            const bool dropsCurrent = rig.slots.current && rig.slots.current->Artwork().IsFullyPrepared();
            s.ReleaseDeviceObjects();
            ASSERT_EQ(s.CreateDeviceObjects(rig.device), kOk);
            if (dropsCurrent) ++resets;
        }
    }
    EXPECT_GE(s.PicturesFinished() + resets, 30) << "frames: " << frames;
    EXPECT_GT(s.PicturesFinished(), 5);
    // The rig ends with a next artwork whose worker may still be running: the slots
    // wait for it.
}

}  // namespace
}  // namespace kanvo
