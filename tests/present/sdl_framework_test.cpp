// The framework on SDL's dummy video driver: windows and a software renderer
// without a display, with events pushed into SDL's queue as a display would send
// them.
#include "present/sdl_framework.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace kanvo {
namespace {

// Drives an SdlFramework through creation, its main loop and shutdown, and checks which callbacks
// it makes and in what order. Hook installs callbacks that write into one Recorder, reached
// through the context pointer, and the tests compare its log with the expected sequence. The
// frame-move callback also feeds the loop, pushing the events planned for the current frame, so a
// test scripts its input before it calls MainLoop. Each test calls Init, CreateMainWindow and
// CreateDevice in that order, and declares its Recorder before the framework so that the Recorder
// is destroyed after it.
struct Recorder {
    std::vector<std::string> log;
    // Raised at the end of the render callback, so during a frame's move callback it is still that
    // frame's index, counted from 0.
    int frames = 0;
    // Events pushed after the update of the frame with the same index.
    std::vector<std::vector<SDL_Event>> eventsAfterFrame;
};

// Builds a press only; no release follows it, so the loop test expects no "up" entries.
SDL_Event KeyEvent(SDL_Keycode key)
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.state = SDL_PRESSED;
    return event;
}

SDL_Event PlainEvent(Uint32 type)
{
    SDL_Event event{};
    event.type = type;
    return event;
}

void Hook(SdlFramework& framework, Recorder& recorder)
{
    framework.SetCallbackDeviceCreated(
        [](Presenter&, const BackBufferDesc& desc, void* context) {
            // The size goes into the log so that a test can tell which back buffer the device was
            // really created with.
            static_cast<Recorder*>(context)->log.push_back("created " + std::to_string(desc.width) + "x" +
                                                           std::to_string(desc.height));
            return kOk;
        },
        &recorder);
    framework.SetCallbackDeviceReset(
        [](Presenter&, const BackBufferDesc&, void* context) {
            static_cast<Recorder*>(context)->log.push_back("reset");
            return kOk;
        },
        &recorder);
    framework.SetCallbackDeviceLost([](void* context) { static_cast<Recorder*>(context)->log.push_back("lost"); },
                                    &recorder);
    framework.SetCallbackDeviceDestroyed(
        [](void* context) { static_cast<Recorder*>(context)->log.push_back("destroyed"); }, &recorder);
    framework.SetCallbackFrameMove(
        [](Presenter&, double, float, void* context) {
            auto& r = *static_cast<Recorder*>(context);
            r.log.push_back("move");
            // Frames past the end of the script push nothing.
            if (r.frames < static_cast<int>(r.eventsAfterFrame.size())) {
                // SDL_PushEvent takes a pointer to a non-const event and copies it into the queue,
                // so a local copy serves and the script stays unchanged.
                for (SDL_Event event : r.eventsAfterFrame[r.frames]) SDL_PushEvent(&event);
            }
        },
        &recorder);
    framework.SetCallbackFrameRender(
        [](Presenter& device, double, float, void* context) {
            auto& r = *static_cast<Recorder*>(context);
            r.log.push_back("render");
            device.Clear(0xFF000000u);
            ++r.frames;
            return true;
        },
        &recorder);
    framework.SetCallbackKeyboard(
        [](int key, bool down, bool, void* context) {
            static_cast<Recorder*>(context)->log.push_back("key " + std::to_string(key) + (down ? " down" : " up"));
        },
        &recorder);
}

class SdlFrameworkTest : public testing::Test {
protected:
    // SDL reads this variable when its video subsystem starts, so it must be set before the test
    // body calls Init. The final 1 replaces a value already in the environment.
    void SetUp() override { ::setenv("SDL_VIDEODRIVER", "dummy", 1); }
    void TearDown() override { ::unsetenv("SDL_VIDEODRIVER"); }
};

TEST_F(SdlFrameworkTest, DeviceResetsAndTheEscapeKeyInTheLoop)
{
    Recorder recorder;
    {
        SdlFramework framework;
        Hook(framework, recorder);
        ASSERT_EQ(framework.Init(true, false), kOk) << framework.LastProblem();
        ASSERT_EQ(framework.CreateMainWindow("test"), kOk) << framework.LastProblem();
        DeviceSettings settings;
        settings.width = 320;
        settings.height = 240;
        ASSERT_EQ(framework.CreateDevice(settings, nullptr, nullptr, nullptr), kOk) << framework.LastProblem();
        // This has to be an ASSERT: the next line dereferences the device, and an EXPECT would
        // carry on with a null pointer.
        ASSERT_NE(framework.GetDevice(), nullptr);
        EXPECT_EQ(framework.GetDevice()->Viewport().width, 320);
        EXPECT_EQ(recorder.log, (std::vector<std::string>{"created 320x240", "reset"}));
        recorder.log.clear();

        // One event for each of four frames. Escape must come last, since nothing else in the
        // script ends the loop.
        recorder.eventsAfterFrame = {{PlainEvent(SDL_RENDER_TARGETS_RESET)},
                                     {PlainEvent(SDL_RENDER_DEVICE_RESET)},
                                     {KeyEvent(SDLK_a)},
                                     {KeyEvent(SDLK_ESCAPE)}};
        EXPECT_EQ(framework.MainLoop(), kOk);
        // SDLK_a is 97, yet the callback gets 65, the code of the capital letter; Escape is 27 on
        // both sides.
        const std::vector<std::string> loop = {
            "move", "render", "lost",        "reset",  // targets reset: the textures are made again
            "move", "render", "lost",        "reset",  // device reset
            "move", "render", "key 65 down",           // a key is only passed on
            "move", "render", "key 27 down",           // Escape then ends the loop
        };
        EXPECT_EQ(recorder.log, loop);
        recorder.log.clear();
        // Teardown mirrors creation: "lost" answers "reset", then "destroyed" answers "created".
        framework.Shutdown(0);
        EXPECT_EQ(recorder.log, (std::vector<std::string>{"lost", "destroyed"}));
        EXPECT_EQ(framework.GetDevice(), nullptr);
        EXPECT_EQ(framework.GetExitCode(), 0);
    }
}

TEST_F(SdlFrameworkTest, FullScreenOnlyAtAModeTheDisplayHas)
{
    Recorder recorder;
    SdlFramework framework;
    Hook(framework, recorder);
    ASSERT_EQ(framework.Init(true, false), kOk) << framework.LastProblem();
    ASSERT_EQ(framework.CreateMainWindow("test"), kOk);
    const DisplaySize desktop = framework.GetDesktopSize();
    ASSERT_GT(desktop.width, 0);

    DeviceSettings odd;
    odd.windowed = false;
    odd.width = 1234;
    odd.height = 567;
    EXPECT_EQ(framework.CreateDevice(odd, nullptr, nullptr, nullptr), kNotSupported);
    EXPECT_NE(framework.LastProblem().find("1234 x 567"), std::string::npos) << framework.LastProblem();
    EXPECT_EQ(framework.GetDevice(), nullptr);
    EXPECT_TRUE(recorder.log.empty());

    // Copied from the refused settings, so windowed stays false and only the size differs. The
    // same framework is used again, which shows that a refusal does not spoil a later attempt.
    DeviceSettings atDesktop = odd;
    atDesktop.width = desktop.width;
    atDesktop.height = desktop.height;
    ASSERT_EQ(framework.CreateDevice(atDesktop, nullptr, nullptr, nullptr), kOk) << framework.LastProblem();
    EXPECT_NE(framework.GetDevice(), nullptr);
}

TEST_F(SdlFrameworkTest, RefusedOrFailingDeviceLeavesNone)
{
    Recorder recorder;
    SdlFramework framework;
    Hook(framework, recorder);
    ASSERT_EQ(framework.Init(true, false), kOk) << framework.LastProblem();
    ASSERT_EQ(framework.CreateMainWindow("test"), kOk);
    DeviceSettings settings;
    // Two refusals, first by the callback that may change the settings, then by the one that
    // judges a back buffer description. Neither reaches the created callback, as the log at the
    // end holds a single "created".
    EXPECT_EQ(framework.CreateDevice(
                  settings, nullptr, [](DeviceSettings&, void*) { return false; }, nullptr),
              kFail);
    EXPECT_EQ(framework.CreateDevice(
                  settings, [](const BackBufferDesc&, void*) { return false; }, nullptr, nullptr),
              kFail);
    EXPECT_EQ(framework.GetDevice(), nullptr);

    // A reset that fails raises its code; the created objects are destroyed again.
    framework.SetCallbackDeviceReset([](Presenter&, const BackBufferDesc&, void*) { return kOutOfMemory; }, nullptr);
    try {
        framework.CreateDevice(settings, nullptr, nullptr, nullptr);
        // Reached only if CreateDevice returns instead of throwing.
        ADD_FAILURE() << "no error raised";
    } catch (const ResultError& error) {
        EXPECT_EQ(error.code(), kOutOfMemory);
    }
    // No "reset" appears because the replacement callback does not log, and no "lost" because the
    // reset never succeeded. The size is the one default DeviceSettings give.
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"created 800x600", "destroyed"}));
    EXPECT_EQ(framework.GetDevice(), nullptr);
}

}  // namespace
}  // namespace kanvo
