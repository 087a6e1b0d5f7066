// The settings dialog: its controls where the layout puts them, the values they
// show for the settings given, and the settings each user change writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/ui/ui_fixture.h"
#include "ui/config_dialog.h"

namespace kanvo {
namespace {

using test::Click;
using test::Down;
using test::Move;
using test::Up;

std::vector<DisplayMode> SomeModes()
{
    return {{1920, 1080, 60, 1}, {640, 480, 60, 1}, {800, 600, 75, 2},  {800, 600, 60, 1},
            {800, 600, 75, 1},   {800, 600, 60, 2}, {1280, 1024, 60, 1}};
}

// The dialog built on a settings record of a temporary INI file, hosted as a run
// mode hosts it: every event of the dialog goes to OnGUIEvent.
struct ConfigFixture {
    explicit ConfigFixture(std::vector<DisplayMode> modes = SomeModes()) : settings(dir.File("kanvo.ini"))
    {
        settings.SetDefaults();
        config = CreateConfigDialog(std::move(modes));
        manager.OnCreateDevice(&presenter);
    }
    HRESULT Build()
    {
        const HRESULT hr = config->Build(&settings, &manager);
        Dialog& dialog = config->GetDialog();
        dialog.SetCallback(
            [](int event, int id, Control* control, void* context) {
                static_cast<CConfigDialogBase*>(context)->OnGUIEvent(event, id, control);
            },
            config.get());
        return hr;
    }
    Dialog& dialog() { return config->GetDialog(); }
    // Absolute point at a given position inside a control.
    int X(int id, ControlType type, int dx) { return 20 + dialog().GetControl(id, type)->Bounds().left + dx; }
    int Y(int id, ControlType type) { return 20 + dialog().GetControl(id, type)->Bounds().top + 10; }
    // Drags a slider's thumb to `value` with the mouse.
    void Slide(int id, int value)
    {
        Slider* slider = dialog().GetSlider(id);
        const int x = 20 + slider->ThumbCenter(value);
        const int y = 20 + slider->Bounds().top + 10;
        dialog().MsgProc(Down(x, y));
        dialog().MsgProc(Up(x, y));
    }
    void ClickBox(int id) { Click(dialog(), X(id, ControlType::kCheckBox, 5), Y(id, ControlType::kCheckBox)); }

    test::TempDir dir;
    CSettings settings;
    test::RecordingPresenter presenter;
    DialogResourceManager manager;
    std::unique_ptr<CConfigDialogBase> config;
};

TEST(ConfigDialogTest, EveryControlSitsWhereTheTableSaysWithItsText)
{
    struct Expected {
        int id;
        ControlType type;
        const char* text;  // null: no text of its own to compare
        Rect bounds;       // relative to the dialog's corner
    };
    using T = ControlType;
    const Expected table[] = {
        {-1, T::kStatic, "画面解像度", {20, 30, 120, 50}},
        {3, T::kComboBox, nullptr, {120, 30, 240, 50}},
        {-1, T::kStatic, "描画速度", {20, 90, 120, 110}},
        {4, T::kSlider, nullptr, {120, 90, 260, 110}},
        {5, T::kStatic, "10", {270, 90, 310, 110}},
        {-1, T::kStatic, "1", {110, 100, 130, 120}},
        {-1, T::kStatic, "50", {240, 100, 270, 120}},
        {-1, T::kStatic, "消去待ち時間", {20, 140, 120, 160}},
        {6, T::kSlider, nullptr, {120, 140, 260, 160}},
        {7, T::kStatic, "5秒", {270, 140, 310, 160}},
        {-1, T::kStatic, "1", {110, 150, 130, 170}},
        {-1, T::kStatic, "10", {240, 150, 270, 170}},
        {-1, T::kStatic, "仕上げ", {20, 190, 120, 210}},
        {9, T::kCheckBox, "ズームあり", {120, 190, 320, 210}},
        {8, T::kCheckBox, "より写真に近く", {120, 220, 320, 240}},
        {-1, T::kStatic, "読み込み", {20, 270, 120, 290}},
        {10, T::kCheckBox, "先に読み込む(低スペック)", {120, 270, 320, 290}},
        {0, T::kButton, "OK", {40, 320, 120, 340}},
        {1, T::kButton, "キャンセル", {140, 320, 220, 340}},
        {2, T::kButton, "リセット", {240, 320, 320, 340}},
        {-1, T::kStatic, "表示", {20, 380, 120, 400}},
        {11, T::kCheckBox, "くっきり描く", {120, 380, 320, 400}},
    };
    ConfigFixture f;
    ASSERT_EQ(f.Build(), kOk) << f.manager.FontError();
    const Dialog& dialog = f.dialog();
    EXPECT_EQ(dialog.Bounds(), (Rect{20, 20, 380, 430}));
    const auto& controls = dialog.Controls();
    ASSERT_EQ(controls.size(), std::size(table));
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Control& c = *controls[i];
        const Expected& e = table[i];
        const Rect& r = c.Bounds();
        EXPECT_EQ(c.GetID(), e.id) << "control " << i;
        EXPECT_EQ(c.GetType(), e.type) << "control " << i;
        EXPECT_EQ(r, e.bounds) << "control " << i;
        if (e.text == nullptr) continue;
        std::string text;
        if (e.type == T::kStatic) text = static_cast<const StaticControl&>(c).GetText();
        if (e.type == T::kCheckBox) text = static_cast<const CheckBox&>(c).GetText();
        if (e.type == T::kButton) text = static_cast<const Button&>(c).GetText();
        EXPECT_EQ(text, e.text) << "control " << i;
    }
}

TEST(ConfigDialogTest, SlidersAndLabelsShowTheSettingsAsTheyAre)
{
    struct Case {
        std::int32_t speed;
        std::int32_t duration;
        int speedSlider;
        const char* speedLabel;
        int durationSlider;
        const char* durationLabel;
    };
    const Case cases[] = {
        {50, 5, 10, "10", 5, "5秒"},
        {7, 1, 1, "1", 1, "1秒"},
        {250, 10, 50, "50", 10, "10秒"},
        {1000, 0, 50, "200", 1, "0秒"},
        {4, 11, 1, "0", 10, "11秒"},
        {-20, -3, 1, "-4", 1, "-3秒"},
        {2147483647, 2147483647, 50, "429496729", 10, "2147483647秒"},
    };
    for (const Case& c : cases) {
        ConfigFixture f;
        f.settings.Speed = c.speed;
        f.settings.Duration = c.duration;
        f.Build();
        EXPECT_EQ(f.dialog().GetSlider(IDC_SPEED)->GetValue(), c.speedSlider) << c.speed;
        EXPECT_EQ(f.dialog().GetStatic(IDC_SPEED_VALUE)->GetText(), c.speedLabel) << c.speed;
        EXPECT_EQ(f.dialog().GetSlider(IDC_DURATION)->GetValue(), c.durationSlider) << c.duration;
        EXPECT_EQ(f.dialog().GetStatic(IDC_DURATION_VALUE)->GetText(), c.durationLabel) << c.duration;
        // Building changes nothing in the record.
        EXPECT_EQ(f.settings.Speed, c.speed);
        EXPECT_EQ(f.settings.Duration, c.duration);
    }
}

TEST(ConfigDialogTest, MovingASliderWritesItsSettingAndLabelAtOnce)
{
    ConfigFixture f;
    f.settings.Speed = 7;
    f.Build();
    f.Slide(IDC_DURATION, 3);
    EXPECT_EQ(f.settings.Speed, 7);  // untouched until its own slider moves
    EXPECT_EQ(f.settings.Duration, 3);
    EXPECT_EQ(f.dialog().GetStatic(IDC_DURATION_VALUE)->GetText(), "3秒");

    struct Step {
        int value;
        std::int32_t speed;
        const char* label;
    };
    // A press on the value already shown (1 for a Speed of 7) moves nothing.
    for (const Step& s : {Step{1, 7, "1"}, Step{50, 250, "50"}, Step{1, 5, "1"}, Step{10, 50, "10"}}) {
        f.Slide(IDC_SPEED, s.value);
        EXPECT_EQ(f.settings.Speed, s.speed) << s.value;
        EXPECT_EQ(f.dialog().GetStatic(IDC_SPEED_VALUE)->GetText(), s.label) << s.value;
    }

    // Dragging writes each value on the way.
    Slider* slider = f.dialog().GetSlider(IDC_SPEED);
    const int y = 20 + slider->Bounds().top + 10;
    f.dialog().MsgProc(Down(20 + slider->ThumbCenter(2), y));
    f.dialog().MsgProc(Move(20 + slider->ThumbCenter(30), y));
    EXPECT_EQ(f.settings.Speed, 150);
    f.dialog().MsgProc(Move(20 + slider->ThumbCenter(31), y + 40));
    EXPECT_EQ(f.settings.Speed, 155);
    f.dialog().MsgProc(Up(20 + slider->ThumbCenter(31), y + 40));
    EXPECT_EQ(f.settings.Speed, 155);
}

TEST(ConfigDialogTest, EachSizeIsListedOnceInOrderAndTheSettingsSizeSelected)
{
    ConfigFixture f;
    f.settings.Width = 800;
    f.settings.Height = 600;
    f.Build();
    const ComboBox* combo = f.dialog().GetComboBox(IDC_RESOLUTION);
    std::vector<std::string> texts;
    for (int i = 0; i < combo->GetNumItems(); ++i) texts.push_back(combo->GetItemText(i));
    EXPECT_EQ(texts, (std::vector<std::string>{" 640x 480", " 800x 600", "1280x1024", "1920x1080"}));
    EXPECT_EQ(combo->GetSelectedIndex(), 1);
    EXPECT_EQ(combo->GetDropHeight(), 12 * 4);
    // The item's data is the first listed mode of its size, in the sorted list
    // (640 x 480, then 800 x 600 of format 1 at 60 Hz, ...).
    const auto& modes = static_cast<const CConfigDialog&>(*f.config).Modes();
    const DisplayMode& first = modes[static_cast<std::size_t>(combo->GetSelectedData())];
    EXPECT_EQ(first, (DisplayMode{800, 600, 60, 1}));
}

TEST(ConfigDialogTest, AnUnlistedSizeShowsTheFirstEntryAndKeepsTheSettingsUntilAPick)
{
    ConfigFixture f;
    f.settings.Width = 1024;
    f.settings.Height = 768;
    f.Build();
    ComboBox* combo = f.dialog().GetComboBox(IDC_RESOLUTION);
    EXPECT_EQ(combo->GetSelectedIndex(), 0);
    EXPECT_EQ(combo->GetItemText(0), " 640x 480");
    EXPECT_EQ(f.settings.Width, 1024);
    EXPECT_EQ(f.settings.Height, 768);

    // Picking the entry already shown writes it.
    Click(f.dialog(), 150, 60);
    ASSERT_TRUE(combo->IsOpen());
    const int firstRow = 20 + combo->ListBounds().top + 1 + 6;
    Click(f.dialog(), 150, firstRow);
    EXPECT_EQ(f.settings.Width, 640);
    EXPECT_EQ(f.settings.Height, 480);
    Click(f.dialog(), 150, 60);
    Click(f.dialog(), 150, firstRow + 12 * 3);
    EXPECT_EQ(f.settings.Width, 1920);
    EXPECT_EQ(f.settings.Height, 1080);
}

TEST(ConfigDialogTest, ModesBelow640x480AreLeftOutAndNoModesLeaveAnEmptyList)
{
    {
        ConfigFixture f({{320, 240, 60, 1}, {640, 400, 60, 1}, {600, 480, 60, 1}, {640, 480, 60, 1}});
        f.Build();
        EXPECT_EQ(f.dialog().GetComboBox(IDC_RESOLUTION)->GetNumItems(), 1);
    }
    ConfigFixture f(std::vector<DisplayMode>{});
    f.Build();
    ComboBox* combo = f.dialog().GetComboBox(IDC_RESOLUTION);
    EXPECT_EQ(combo->GetNumItems(), 0);
    Click(f.dialog(), 150, 60);  // nothing to open
    EXPECT_FALSE(combo->IsOpen());
    f.config->OnGUIEvent(kEventComboBoxSelectionChanged, IDC_RESOLUTION, combo);
    EXPECT_EQ(f.settings.Width, PrimaryDisplaySize().width);
}

TEST(ConfigDialogTest, CheckBoxesWriteTheirOwnAndTheFollowingSettingsInTheirOrder)
{
    struct Case {
        int clicked;
        bool zoom, highQuality, first, sharp;  // the settings afterwards
    };
    // Boxes set by the program (no event): all four ticked; the record holds the
    // opposite of each. A click toggles the clicked box, then its setting and
    // those read after it follow the boxes. The sharp box reads only its own.
    const Case cases[] = {
        {IDC_ZOOM, false, true, true, false},
        {IDC_HIGHQUALITY, false, false, true, false},
        {IDC_FIRST, false, false, false, false},
        {IDC_SHARP, false, false, false, false},
    };
    for (const Case& c : cases) {
        ConfigFixture f;
        f.Build();
        for (int id : {IDC_ZOOM, IDC_HIGHQUALITY, IDC_FIRST, IDC_SHARP}) f.dialog().GetCheckBox(id)->SetChecked(true);
        f.settings.Zoom = false;
        f.settings.HighQuality = false;
        f.settings.First = false;
        f.settings.Sharp = c.clicked == IDC_SHARP;
        f.ClickBox(c.clicked);
        EXPECT_EQ(f.settings.Zoom, c.zoom) << c.clicked;
        EXPECT_EQ(f.settings.HighQuality, c.highQuality) << c.clicked;
        EXPECT_EQ(f.settings.First, c.first) << c.clicked;
        EXPECT_EQ(f.settings.Sharp, c.sharp) << c.clicked;
    }
    // The sharp box shows the record and writes it back when clicked.
    ConfigFixture f;
    f.settings.Sharp = true;
    f.Build();
    EXPECT_TRUE(f.dialog().GetCheckBox(IDC_SHARP)->GetChecked());
    f.ClickBox(IDC_SHARP);
    EXPECT_FALSE(f.settings.Sharp);
    f.ClickBox(IDC_SHARP);
    EXPECT_TRUE(f.settings.Sharp);
}

TEST(ConfigDialogTest, ButtonsAndUnknownEventsChangeNothing)
{
    ConfigFixture f;
    f.settings.Speed = 35;
    f.Build();
    const CSettings before = f.settings;
    for (int id : {IDC_OK, IDC_CANCEL, IDC_RESET}) {
        Click(f.dialog(), f.X(id, ControlType::kButton, 10), f.Y(id, ControlType::kButton));
    }
    // An event code that does not belong to the control, and unknown ids.
    f.config->OnGUIEvent(kEventButtonClicked, IDC_SPEED, nullptr);
    f.config->OnGUIEvent(kEventSliderValueChanged, IDC_ZOOM, nullptr);
    f.config->OnGUIEvent(kEventSliderValueChanged, 42, nullptr);
    EXPECT_EQ(f.settings.Speed, before.Speed);
    EXPECT_EQ(f.settings.Zoom, before.Zoom);
    EXPECT_EQ(f.settings.Width, before.Width);
}

TEST(ConfigDialogTest, EventsForMissingControlsOrBeforeBuildChangeNothing)
{
    ConfigFixture f;
    for (int id = IDC_OK; id <= IDC_SHARP; ++id) {
        for (int event :
             {kEventButtonClicked, kEventComboBoxSelectionChanged, kEventCheckBoxChanged, kEventSliderValueChanged}) {
            EXPECT_EQ(f.config->OnGUIEvent(event, id, nullptr), kOk);
        }
    }
    f.Build();
    f.dialog().RemoveAllControls();
    f.settings.Speed = 35;
    for (int id = IDC_OK; id <= IDC_SHARP; ++id) {
        for (int event : {kEventComboBoxSelectionChanged, kEventCheckBoxChanged, kEventSliderValueChanged}) {
            EXPECT_EQ(f.config->OnGUIEvent(event, id, nullptr), kOk);
        }
    }
    EXPECT_EQ(f.settings.Speed, 35);
    EXPECT_TRUE(f.settings.Zoom);
    EXPECT_FALSE(f.settings.Sharp);
}

TEST(ConfigDialogTest, BuildingAgainShowsTheRecordAndStartsFromNoControls)
{
    ConfigFixture f;
    f.Build();
    f.Slide(IDC_SPEED, 1);
    f.ClickBox(IDC_ZOOM);
    ASSERT_EQ(f.settings.Speed, 5);
    ASSERT_FALSE(f.settings.Zoom);
    f.settings.SetDefaults();  // as the host's Reset does
    f.Build();
    EXPECT_EQ(f.dialog().Controls().size(), 22u);
    EXPECT_EQ(f.dialog().GetSlider(IDC_SPEED)->GetValue(), 10);
    EXPECT_EQ(f.dialog().GetStatic(IDC_SPEED_VALUE)->GetText(), "10");
    EXPECT_TRUE(f.dialog().GetCheckBox(IDC_ZOOM)->GetChecked());
}

TEST(ConfigDialogTest, DisplaySizeTextPadsToFourColumns)
{
    EXPECT_EQ(DisplaySizeText(800, 600), " 800x 600");
    EXPECT_EQ(DisplaySizeText(1920, 1080), "1920x1080");
    EXPECT_EQ(DisplaySizeText(10240, 4320), "10240x4320");
}

}  // namespace
}  // namespace kanvo

namespace kanvo {
namespace {

// A host that resets and rebuilds the dialog from inside the callback, as the
// run modes do for Reset, and for a slider press too: the dialog's input
// handling must not touch the controls it had before.
struct RebuildingHost {
    static void Callback(int event, int id, Control* control, void* context)
    {
        auto* host = static_cast<RebuildingHost*>(context);
        host->f->config->OnGUIEvent(event, id, control);
        if ((event == kEventButtonClicked && id == IDC_RESET) || event == kEventSliderValueChanged ||
            event == kEventComboBoxSelectionChanged) {
            host->f->settings.SetDefaults();
            host->f->config->Build(&host->f->settings, &host->f->manager);
            ++host->rebuilds;
        }
    }
    ConfigFixture* f;
    int rebuilds = 0;
};

TEST(ConfigDialogTest, ACallbackMayRebuildTheDialogUnderTheMouse)
{
    ConfigFixture f;
    f.settings.Speed = 100;
    f.settings.Zoom = false;
    f.config->Build(&f.settings, &f.manager);
    RebuildingHost host{&f};
    f.dialog().SetCallback(&RebuildingHost::Callback, &host);

    Click(f.dialog(), f.X(IDC_RESET, ControlType::kButton, 10), f.Y(IDC_RESET, ControlType::kButton));
    EXPECT_EQ(host.rebuilds, 1);
    EXPECT_EQ(f.dialog().GetSlider(IDC_SPEED)->GetValue(), 10);
    EXPECT_TRUE(f.dialog().GetCheckBox(IDC_ZOOM)->GetChecked());

    // A press on the slider raises at once, the rebuild drops the drag.
    const Slider* slider = f.dialog().GetSlider(IDC_SPEED);
    const int y = 20 + slider->Bounds().top + 10;
    const int x40 = 20 + slider->ThumbCenter(40);
    const int x45 = 20 + slider->ThumbCenter(45);
    f.dialog().MsgProc(Down(x40, y));
    f.dialog().MsgProc(Move(x45, y));
    f.dialog().MsgProc(Up(x45, y));
    EXPECT_EQ(host.rebuilds, 2);
    EXPECT_EQ(f.dialog().GetSlider(IDC_SPEED)->GetValue(), 10);
    EXPECT_FALSE(f.dialog().GetSlider(IDC_SPEED)->IsDragging());

    // A pick in the open list: the new combo box is closed and takes clicks.
    Click(f.dialog(), 150, 60);
    ComboBox* combo = f.dialog().GetComboBox(IDC_RESOLUTION);
    ASSERT_TRUE(combo->IsOpen());
    Click(f.dialog(), 150, 20 + combo->ListBounds().top + 1 + 6);
    EXPECT_EQ(host.rebuilds, 3);
    EXPECT_FALSE(f.dialog().GetComboBox(IDC_RESOLUTION)->IsOpen());
    Click(f.dialog(), 150, 60);
    EXPECT_TRUE(f.dialog().GetComboBox(IDC_RESOLUTION)->IsOpen());
}

}  // namespace
}  // namespace kanvo
