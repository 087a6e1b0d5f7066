// The line at the bottom of the screen while the sample pictures are painted: it
// comes and goes with the scene's state, lies along the bottom edge above the
// bar, names the folder, and is left out (the run goes on) without the face.
#include "shell/no_pictures_notice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "shell/saver_shell.h"
#include "tests/shell/shell_fakes.h"
#include "tests/support/recording_presenter.h"

namespace kanvo {
namespace {

class SampleScene : public test::FakeScene {
public:
    using FakeScene::FakeScene;
    std::string MissingPicturesFolder() const override { return missing; }
    std::string missing;
};

TEST(NoPicturesNoticeTest, TheLineFollowsTheSceneAndSitsAtTheBottom)
{
    test::Log log;
    auto inner = std::make_unique<SampleScene>(log);
    SampleScene& scene = *inner;
    NoPicturesNoticeScene notice(std::move(inner));
    test::RecordingPresenter device(1280, 720);

    notice.OnFrameMove(device, 0.0, 0.0f);
    notice.Render(device, 0.0, 0.0f);
    EXPECT_TRUE(notice.Text().empty());
    EXPECT_TRUE(device.triangleVertices.empty());

    scene.missing = "/home/user/Pictures";
    scene.newFrame = false;
    notice.OnFrameMove(device, 0.0, 0.0f);
    EXPECT_EQ(notice.Text(), "写真がありません: /home/user/Pictures");
    EXPECT_TRUE(notice.HasNewFrame());  // the line appeared
    device.ForgetDraws();
    notice.Render(device, 0.0, 0.0f);
    EXPECT_FALSE(notice.HasNewFrame());
    ASSERT_FALSE(device.triangleVertices.empty()) << "no Japanese face on this machine?";
    float top = 1e9f, bottom = 0.0f;
    for (const PresenterVertex& v : device.triangleVertices) {
        top = std::min(top, v.y);
        bottom = std::max(bottom, v.y);
        EXPECT_GE(v.x, 0.0f);
        EXPECT_LE(v.x, 1280.0f);
    }
    EXPECT_GT(top, 620.0f);     // one short line along the bottom
    EXPECT_LE(bottom, 700.0f);  // above the progress bar's 20 pixels

    scene.missing.clear();
    notice.OnFrameMove(device, 0.0, 0.0f);
    EXPECT_TRUE(notice.HasNewFrame());  // the line went
    device.ForgetDraws();
    notice.Render(device, 0.0, 0.0f);
    EXPECT_TRUE(device.triangleVertices.empty());
}

TEST(NoPicturesNoticeTest, WithoutTheFaceTheLineIsLeftOutOnce)
{
    test::Log log;
    auto inner = std::make_unique<SampleScene>(log);
    inner->missing = "/nowhere";
    NoPicturesNoticeScene notice(std::move(inner), [](const std::string& family, FontFile*, std::string* error) {
        *error = "no face for " + family;
        return kFileNotFound;
    });
    test::RecordingPresenter device(640, 480);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        notice.OnFrameMove(device, 0.0, 0.0f);
        notice.Render(device, 0.0, 0.0f);
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(device.triangleVertices.empty());
    EXPECT_NE(errors.find("no picture in '/nowhere' can be loaded"), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2) << errors;  // the folder, the missing face
    EXPECT_EQ(test::Exactly(log, "scene.Render"), 3);
}

}  // namespace
}  // namespace kanvo
