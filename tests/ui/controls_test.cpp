// The controls' behaviour under the mouse: which gestures raise which events,
// and that calls from the program raise none.
#include <gtest/gtest.h>

#include "tests/ui/ui_fixture.h"

namespace kanvo {
namespace {

using test::Click;
using test::DialogFixture;
using test::Down;
using test::Move;
using test::Raised;
using test::Up;
using test::Wheel;

TEST(ControlsTest, ButtonClicksOnlyWhenPressAndReleaseFallOnIt)
{
    // Button at dialog (20, 20) + (100, 50), 80 x 20: absolute 120..200, 70..90.
    struct Case {
        const char* what;
        InputEvent press;
        InputEvent release;
        bool clicked;
    };
    const Case cases[] = {
        {"press and release inside", Down(130, 75), Up(190, 85), true},
        {"released outside", Down(130, 75), Up(210, 85), false},
        {"pressed outside", Down(110, 75), Up(130, 75), false},
        {"right button", Down(130, 75, MouseButton::kRight), Up(130, 75, MouseButton::kRight), false},
        {"middle button", Down(130, 75, MouseButton::kMiddle), Up(130, 75, MouseButton::kMiddle), false},
    };
    for (const Case& c : cases) {
        DialogFixture f;
        Button* button = nullptr;
        ASSERT_EQ(f.dialog.AddButton(7, "OK", 100, 50, 80, 20, &button), kOk);
        f.dialog.MsgProc(c.press);
        f.dialog.MsgProc(Move(300, 300));
        f.dialog.MsgProc(c.release);
        const std::vector<Raised> expected =
            c.clicked ? std::vector<Raised>{{kEventButtonClicked, 7}} : std::vector<Raised>{};
        EXPECT_EQ(f.log.events, expected) << c.what;
        EXPECT_FALSE(button->IsPressed()) << c.what;
    }
}

TEST(ControlsTest, CheckBoxTogglesOnClicksAndStaysSilentWhenSetByTheProgram)
{
    DialogFixture f;
    CheckBox* box = nullptr;
    ASSERT_EQ(f.dialog.AddCheckBox(9, "ズームあり", 100, 50, 200, 20, true, &box), kOk);
    box->SetChecked(false);
    box->SetChecked(true);
    EXPECT_TRUE(f.log.events.empty());

    Click(f.dialog, 125, 80);  // on its text, right of the square
    EXPECT_FALSE(box->GetChecked());
    Click(f.dialog, 121, 71);
    EXPECT_TRUE(box->GetChecked());
    f.dialog.MsgProc(Down(125, 80));
    f.dialog.MsgProc(Up(125, 95));  // released below it: no change
    EXPECT_TRUE(box->GetChecked());
    EXPECT_EQ(f.log.events, (std::vector<Raised>{{kEventCheckBoxChanged, 9}, {kEventCheckBoxChanged, 9}}));
}

TEST(ControlsTest, SliderPressSetsTheValueThereAndDraggingRaisesAsTheValueChanges)
{
    DialogFixture f;
    Slider* slider = nullptr;
    // Absolute 140..280 wide, range 1..50: the thumb's middle runs from 145 to 275.
    ASSERT_EQ(f.dialog.AddSlider(4, 120, 70, 140, 20, 1, 50, 10, &slider), kOk);
    EXPECT_EQ(slider->ThumbCenter(1) + 20, 145);
    EXPECT_EQ(slider->ThumbCenter(50) + 20, 275);

    f.dialog.MsgProc(Down(145, 100));  // the track, not the thumb
    EXPECT_EQ(slider->GetValue(), 1);
    EXPECT_TRUE(slider->IsDragging());
    f.dialog.MsgProc(Move(146, 100));  // not far enough for the next value
    f.dialog.MsgProc(Move(500, 40));   // far right and above: still dragging, clamped
    EXPECT_EQ(slider->GetValue(), 50);
    f.dialog.MsgProc(Move(600, 40));  // same value: no event
    f.dialog.MsgProc(Up(600, 40));
    EXPECT_FALSE(slider->IsDragging());
    f.dialog.MsgProc(Move(150, 100));  // after the release nothing moves
    EXPECT_EQ(slider->GetValue(), 50);
    EXPECT_EQ(f.log.events, (std::vector<Raised>{{kEventSliderValueChanged, 4}, {kEventSliderValueChanged, 4}}));

    f.log.events.clear();
    Click(f.dialog, 275, 100);  // the value it has already
    EXPECT_TRUE(f.log.events.empty());
    slider->SetValue(3);
    EXPECT_TRUE(f.log.events.empty());
}

TEST(ControlsTest, SliderKeepsItsValueWithinItsRange)
{
    struct Case {
        int min, max, set, expected;
    };
    const Case cases[] = {{1, 50, 0, 1}, {1, 50, -7, 1}, {1, 50, 200, 50}, {1, 10, 10, 10},
                          {1, 10, 5, 5}, {10, 1, 0, 1},  {3, 3, 9, 3}};
    for (const Case& c : cases) {
        DialogFixture f;
        Slider* slider = nullptr;
        f.dialog.AddSlider(1, 0, 0, 140, 20, c.min, c.max, c.set, &slider);
        EXPECT_EQ(slider->GetValue(), c.expected) << c.min << ".." << c.max << " given " << c.set;
        slider->SetValue(c.set);
        EXPECT_EQ(slider->GetValue(), c.expected) << c.min << ".." << c.max << " set " << c.set;
    }
    DialogFixture f;
    Slider* slider = nullptr;
    f.dialog.AddSlider(1, 0, 0, 140, 20, 1, 50, 40, &slider);
    slider->SetRange(1, 10);
    EXPECT_EQ(slider->GetValue(), 10);
}

TEST(ControlsTest, ComboBoxItemsSelectionAndData)
{
    DialogFixture f;
    ComboBox* combo = nullptr;
    ASSERT_EQ(f.dialog.AddComboBox(3, 100, 10, 120, 20, &combo), kOk);
    EXPECT_EQ(combo->GetSelectedIndex(), -1);
    EXPECT_EQ(combo->GetSelectedData(), 0);
    combo->AddItem(" 640x 480", 5);
    combo->AddItem(" 800x 600", 9);
    EXPECT_EQ(combo->GetNumItems(), 2);
    EXPECT_EQ(combo->GetSelectedIndex(), 0);  // the first item added
    EXPECT_EQ(combo->GetSelectedData(), 5);
    EXPECT_EQ(combo->FindItem(" 800x 600"), 1);
    EXPECT_EQ(combo->FindItem(" 800x 600", 2), -1);
    EXPECT_EQ(combo->FindItem("800x600"), -1);
    EXPECT_EQ(combo->SetSelectedByIndex(1), kOk);
    EXPECT_EQ(combo->SetSelectedByIndex(2), kInvalidArg);
    EXPECT_EQ(combo->SetSelectedByIndex(-1), kInvalidArg);
    EXPECT_EQ(combo->GetSelectedData(), 9);
    EXPECT_TRUE(f.log.events.empty());
}

// A combo box at dialog (20, 20) + (100, 30), 120 x 20 (absolute 120..240,
// 50..70) with `count` items "item 0" ... and a drop height of 12 per item.
struct ComboFixture : DialogFixture {
    explicit ComboFixture(int count, ViewportSize area = {1024, 768})
    {
        presenter.viewport = area;
        dialog.AddComboBox(3, 100, 30, 120, 20, &combo);
        for (int i = 0; i < count; ++i) combo->AddItem("item " + std::to_string(i), 100 + i);
        combo->SetDropHeight(12 * count);
    }
    // The absolute y of the middle of the list's visible row `row`.
    int RowY(int row) const { return 20 + combo->ListBounds().top + 1 + 12 * row + 6; }
    ComboBox* combo = nullptr;
};

TEST(ControlsTest, ComboBoxOpensOnAPressAndPicksTheRowReleasedOn)
{
    ComboFixture f(5);
    EXPECT_TRUE(f.dialog.MsgProc(Down(130, 60)));
    EXPECT_TRUE(f.combo->IsOpen());
    f.dialog.MsgProc(Up(130, 60));  // the release of the opening press picks nothing
    EXPECT_TRUE(f.combo->IsOpen());
    EXPECT_EQ(f.combo->ListBounds(), (Rect{100, 50, 220, 50 + 5 * 12 + 2}));

    f.dialog.MsgProc(Move(130, f.RowY(3)));
    f.dialog.MsgProc(Down(130, f.RowY(3)));
    f.dialog.MsgProc(Up(130, f.RowY(3)));
    EXPECT_FALSE(f.combo->IsOpen());
    EXPECT_EQ(f.combo->GetSelectedIndex(), 3);
    EXPECT_EQ(f.combo->GetSelectedData(), 103);
    EXPECT_EQ(f.log.events, (std::vector<Raised>{{kEventComboBoxSelectionChanged, 3}}));

    // A press outside the open list closes it and changes nothing, even on
    // another control of the dialog.
    f.log.events.clear();
    Button* button = nullptr;
    f.dialog.AddButton(0, "OK", 100, 200, 80, 20, &button);
    Click(f.dialog, 130, 60);
    EXPECT_TRUE(f.combo->IsOpen());
    Click(f.dialog, 130, 230);
    EXPECT_FALSE(f.combo->IsOpen());
    EXPECT_EQ(f.combo->GetSelectedIndex(), 3);
    EXPECT_TRUE(f.log.events.empty());
}

TEST(ControlsTest, ComboBoxPickingTheShownItemStillRaises)
{
    ComboFixture f(3);
    Click(f.dialog, 130, 60);
    Click(f.dialog, 130, f.RowY(0));
    EXPECT_EQ(f.log.events, (std::vector<Raised>{{kEventComboBoxSelectionChanged, 3}}));
}

TEST(ControlsTest, ComboBoxListStaysInsideTheWindowAndScrollsWithTheWheel)
{
    struct Case {
        const char* what;
        ViewportSize area;
        Rect list;  // relative to the dialog
    };
    // The box spans absolute 50..70; 30 items want 362 pixels.
    const Case cases[] = {
        {"room below", {1024, 768}, {100, 50, 220, 50 + 362}},
        {"short window: below, in whole rows", {1024, 300}, {100, 50, 220, 50 + 19 * 12 + 2}},
        {"narrow window: moved left", {200, 768}, {60, 50, 180, 50 + 362}},
    };
    for (const Case& c : cases) {
        ComboFixture f(30, c.area);
        f.dialog.Render(f.presenter);
        Click(f.dialog, 130, 60);
        ASSERT_TRUE(f.combo->IsOpen()) << c.what;
        EXPECT_EQ(f.combo->ListBounds(), c.list) << c.what;
    }

    ComboFixture f(30, {1024, 300});
    f.dialog.Render(f.presenter);
    Click(f.dialog, 130, 60);
    ASSERT_EQ(f.combo->VisibleRows(), 19);
    EXPECT_EQ(f.combo->FirstVisible(), 0);
    f.dialog.MsgProc(Wheel(130, 150, -4));  // towards the user: down the list
    EXPECT_EQ(f.combo->FirstVisible(), 4);
    f.dialog.MsgProc(Wheel(130, 150, -100));
    EXPECT_EQ(f.combo->FirstVisible(), 30 - 19);
    f.dialog.MsgProc(Wheel(130, 150, 2));
    EXPECT_EQ(f.combo->FirstVisible(), 9);
    f.dialog.MsgProc(Move(130, f.RowY(0)));
    f.dialog.MsgProc(Down(130, f.RowY(0)));
    f.dialog.MsgProc(Up(130, f.RowY(0)));
    EXPECT_EQ(f.combo->GetSelectedIndex(), 9);

    // Opened again, the list starts at the selected item as far as its end allows.
    f.combo->SetSelectedByIndex(25);
    Click(f.dialog, 130, 60);
    EXPECT_EQ(f.combo->FirstVisible(), 30 - 19);
}

TEST(ControlsTest, ComboBoxListOpensAboveWhenThereIsMoreRoomThere)
{
    // Dialog at y 500 in a 640-high window: the box spans 530..550, 90 below it.
    DialogFixture f(20, 500);
    f.presenter.viewport = {800, 640};
    ComboBox* combo = nullptr;
    f.dialog.AddComboBox(3, 100, 30, 120, 20, &combo);
    for (int i = 0; i < 20; ++i) combo->AddItem(std::to_string(i), i);
    combo->SetDropHeight(12 * 20);
    f.dialog.Render(f.presenter);
    Click(f.dialog, 130, 540);
    ASSERT_TRUE(combo->IsOpen());
    EXPECT_EQ(combo->ListBounds(), (Rect{100, 30 - 242, 220, 30}));
}

TEST(ControlsTest, HiddenDialogTakesNoInputAndDrawsNothing)
{
    DialogFixture f;
    Button* button = nullptr;
    f.dialog.AddButton(0, "OK", 0, 0, 80, 20, &button);
    f.dialog.SetVisible(false);
    EXPECT_FALSE(f.dialog.MsgProc(Down(30, 30)));
    EXPECT_FALSE(f.dialog.MsgProc(Up(30, 30)));
    EXPECT_EQ(f.dialog.Render(f.presenter), kOk);
    EXPECT_TRUE(f.presenter.triangleVertices.empty());
    EXPECT_TRUE(f.log.events.empty());

    // Hidden in the middle of a press: shown again, the release clicks nothing.
    f.dialog.SetVisible(true);
    f.dialog.MsgProc(Down(30, 30));
    f.dialog.SetVisible(false);
    f.dialog.SetVisible(true);
    f.dialog.MsgProc(Up(30, 30));
    EXPECT_TRUE(f.log.events.empty());
    EXPECT_FALSE(button->IsPressed());
}

TEST(ControlsTest, DialogTakesTheEventsThatFallOnIt)
{
    DialogFixture f;  // 20..420 x 20..320
    f.dialog.AddButton(0, "OK", 0, 0, 80, 20);
    EXPECT_TRUE(f.dialog.MsgProc(Move(200, 200)));
    EXPECT_TRUE(f.dialog.MsgProc(Down(200, 200)));
    EXPECT_FALSE(f.dialog.MsgProc(Down(500, 200)));
    EXPECT_FALSE(f.dialog.MsgProc(Up(10, 10)));
    EXPECT_FALSE(f.dialog.MsgProc(Wheel(600, 10, 1)));
    // A press on the button holds the mouse: its release is the dialog's even
    // outside it.
    f.dialog.MsgProc(Down(30, 30));
    EXPECT_TRUE(f.dialog.MsgProc(Up(600, 600)));
    EXPECT_TRUE(f.log.events.empty());
}

TEST(ControlsTest, StaticLabelsLetClicksThroughToTheControlBeneath)
{
    DialogFixture f;
    Slider* slider = nullptr;
    f.dialog.AddSlider(4, 100, 70, 140, 20, 1, 50, 25, &slider);
    f.dialog.AddStatic(-1, "1", 90, 80, 20, 20);  // over the slider's left end
    Click(f.dialog, 125, 105);
    EXPECT_EQ(slider->GetValue(), 1);
}

}  // namespace
}  // namespace kanvo
