/*
 * Lays out the settings controls from a settings record and writes each change the user makes
 * straight back into it. Build keeps the record's pointer and fills the dialog from top to bottom;
 * OnGUIEvent later finds the changed control by its id and copies its value. The resolution list
 * and the record are linked through the sorted mode vector: each list item carries an index into
 * it, so that vector must not change while the controls exist.
 */
#include "ui/config_dialog.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace kanvo {

namespace {

// The row layout: every row starts at the cursor with its caption, its controls
// sit from x + 100 on, and rows are 20 pixels apart beyond their own height.
constexpr int kCaptionWidth = 100;
constexpr int kRowHeight = 20;
constexpr int kRowGap = 20;

// The record holds five times the number shown: a Speed of 50 reads "10".
std::string SpeedText(std::int32_t speed) { return std::to_string(speed / 5); }
std::string DurationText(std::int32_t duration) { return std::to_string(duration) + "秒"; }

}  // namespace

std::string DisplaySizeText(std::int32_t width, std::int32_t height)
{
    // Two 32-bit numbers take at most 11 characters each, so with the "x" and the terminator 24
    // bytes are enough.
    char text[32];
    std::snprintf(text, sizeof text, "%4dx%4d", static_cast<int>(width), static_cast<int>(height));
    return text;
}

std::vector<DisplayMode> ListedDisplayModes(std::vector<DisplayMode> modes)
{
    // Either side being too small drops a mode, so 1920 x 400 goes as well as 600 x 800.
    std::erase_if(modes, [](const DisplayMode& m) { return m.width < 640 || m.height < 480; });
    // The order puts all modes of one size next to each other, lowest format and refresh rate
    // first; FillResolutions relies on it when it keeps the first of each size.
    std::stable_sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
        return std::tie(a.width, a.height, a.format, a.refresh) < std::tie(b.width, b.height, b.format, b.refresh);
    });
    return modes;
}

CConfigDialog::CConfigDialog(std::vector<DisplayMode> listed) : modes(ListedDisplayModes(std::move(listed))) {}

std::unique_ptr<CConfigDialogBase> CreateConfigDialog(std::vector<DisplayMode> modes)
{
    return std::make_unique<CConfigDialog>(std::move(modes));
}

HRESULT CConfigDialog::Build(CSettings* record, DialogResourceManager* manager)
{
    dialog.Init(manager);
    // A second Build would otherwise add a second set of controls under the same ids.
    dialog.RemoveAllControls();
    // The font has to be set before any control is added: the controls lay out their text as they
    // are constructed and keep the result. A failure is only remembered, and the controls are
    // still built.
    const HRESULT font = dialog.SetFont(0, kConfigDialogFont, kConfigDialogFontHeight, kConfigDialogFontWeight);
    settings = record;
    dialog.SetLocation(kConfigDialogBounds.left, kConfigDialogBounds.top);
    dialog.SetSize(kConfigDialogBounds.right - kConfigDialogBounds.left,
                   kConfigDialogBounds.bottom - kConfigDialogBounds.top);
    dialog.SetBackgroundColors(kConfigDialogCorners[0], kConfigDialogCorners[1], kConfigDialogCorners[2],
                               kConfigDialogCorners[3]);
    // Without a record there are no values to show, so the dialog keeps its place and background
    // but has no controls.
    if (settings == nullptr) return font;

    // x and y are relative to the dialog. The captions start at y = 30, 90, 140, 190, 270 and 380,
    // and the last row ends at 400 within the dialog's height of 410.
    const int x = 20;
    int y = 30;
    const auto caption = [&](const char* text) {
        dialog.AddStatic(-1, text, x, y, kCaptionWidth, kRowHeight);
    };

    caption("画面解像度");
    ComboBox* combo = nullptr;
    dialog.AddComboBox(IDC_RESOLUTION, x + 100, y, 120, kRowHeight, &combo);
    if (combo != nullptr) FillResolutions(*combo);
    y += 40 + kRowGap;

    caption("描画速度");
    // The slider moves in steps of 5 of the stored Speed, so its range 1 to 50 stands for 5 to
    // 250.
    dialog.AddSlider(IDC_SPEED, x + 100, y, 140, kRowHeight, 1, 50, settings->Speed / 5);
    dialog.AddStatic(IDC_SPEED_VALUE, SpeedText(settings->Speed), x + 250, y, 40, kRowHeight);
    dialog.AddStatic(-1, "1", x + 90, y + 10, 20, kRowHeight);
    dialog.AddStatic(-1, "50", x + 220, y + 10, 30, kRowHeight);
    y += 30 + kRowGap;

    caption("消去待ち時間");
    dialog.AddSlider(IDC_DURATION, x + 100, y, 140, kRowHeight, 1, 10, settings->Duration);
    dialog.AddStatic(IDC_DURATION_VALUE, DurationText(settings->Duration), x + 250, y, 40, kRowHeight);
    dialog.AddStatic(-1, "1", x + 90, y + 10, 20, kRowHeight);
    dialog.AddStatic(-1, "10", x + 220, y + 10, 30, kRowHeight);
    y += 30 + kRowGap;

    caption("仕上げ");
    dialog.AddCheckBox(IDC_ZOOM, "ズームあり", x + 100, y, 200, kRowHeight, settings->Zoom);
    y += 30;
    dialog.AddCheckBox(IDC_HIGHQUALITY, "より写真に近く", x + 100, y, 200, kRowHeight, settings->HighQuality);
    y += 30 + kRowGap;

    caption("読み込み");
    dialog.AddCheckBox(IDC_FIRST, "先に読み込む(低スペック)", x + 100, y, 200, kRowHeight, settings->First);
    y += 30 + kRowGap;

    const char* buttons[] = {"OK", "キャンセル", "リセット"};
    // The ids are counted up from IDC_OK, so IDC_OK, IDC_CANCEL and IDC_RESET must stay
    // consecutive and in the order of the captions.
    for (int i = 0; i < 3; ++i) dialog.AddButton(IDC_OK + i, buttons[i], x + 20 + 100 * i, y, 80, kRowHeight);
    y += 40 + kRowGap;

    // Below the buttons, so that every control above keeps its place.
    caption("表示");
    dialog.AddCheckBox(IDC_SHARP, "くっきり描く", x + 100, y, 200, kRowHeight, settings->Sharp);
    return font;
}

// Shows each size once, though modes may hold it with several formats and refresh rates. The
// item's data is the index of the first such mode, not its row in the list; the two differ as soon
// as one duplicate has been skipped.
void CConfigDialog::FillResolutions(ComboBox& combo)
{
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const std::string text = DisplaySizeText(modes[i].width, modes[i].height);
        if (combo.FindItem(text) >= 0) continue;
        combo.AddItem(text, static_cast<std::intptr_t>(i));
        if (modes[i].width == settings->Width && modes[i].height == settings->Height) {
            // The item just added is the last one. When no mode matches the record, the first item
            // stays selected, as AddItem left it, and the record keeps its own size until the user
            // picks one.
            combo.SetSelectedByIndex(combo.GetNumItems() - 1);
        }
    }
    combo.SetDropHeight(kConfigDialogFontHeight * combo.GetNumItems());
}

bool CConfigDialog::IsChecked(int id) const noexcept
{
    const CheckBox* box = dialog.GetCheckBox(id);
    return box != nullptr && box->GetChecked();
}

HRESULT CConfigDialog::OnGUIEvent(int event, int id, Control*)
{
    if (settings == nullptr) return kOk;
    // A check box's change reads its own box and the boxes listed after it.
    const auto readBox = [&](int box, bool& field) {
        // A box that does not exist leaves its field as it was; IsChecked alone would report it as
        // unchecked and clear the setting.
        if (dialog.GetCheckBox(box) != nullptr) field = IsChecked(box);
    };
    switch (id) {
        case IDC_RESOLUTION:
            if (event == kEventComboBoxSelectionChanged) {
                const ComboBox* combo = dialog.GetComboBox(IDC_RESOLUTION);
                // GetSelectedData returns 0 when nothing is selected, which is also the index of
                // the first mode, so the selection is tested first.
                if (combo == nullptr || combo->GetSelectedIndex() < 0) break;
                const std::intptr_t index = combo->GetSelectedData();
                if (index < 0 || static_cast<std::size_t>(index) >= modes.size()) break;
                settings->Width = modes[static_cast<std::size_t>(index)].width;
                settings->Height = modes[static_cast<std::size_t>(index)].height;
            }
            break;
        case IDC_SPEED:
            if (event == kEventSliderValueChanged) {
                const Slider* slider = dialog.GetSlider(IDC_SPEED);
                if (slider == nullptr) break;
                // The inverse of the division in Build: position 10 stores 50. The label is then
                // written from the record, so both show the same value.
                settings->Speed = slider->GetValue() * 5;
                if (StaticControl* label = dialog.GetStatic(IDC_SPEED_VALUE))
                    label->SetText(SpeedText(settings->Speed));
            }
            break;
        case IDC_DURATION:
            if (event == kEventSliderValueChanged) {
                const Slider* slider = dialog.GetSlider(IDC_DURATION);
                if (slider == nullptr) break;
                settings->Duration = slider->GetValue();
                if (StaticControl* label = dialog.GetStatic(IDC_DURATION_VALUE)) {
                    label->SetText(DurationText(settings->Duration));
                }
            }
            break;
        case IDC_ZOOM:
            if (event == kEventCheckBoxChanged) {
                readBox(IDC_ZOOM, settings->Zoom);
                readBox(IDC_HIGHQUALITY, settings->HighQuality);
                readBox(IDC_FIRST, settings->First);
            }
            break;
        case IDC_HIGHQUALITY:
            if (event == kEventCheckBoxChanged) {
                readBox(IDC_HIGHQUALITY, settings->HighQuality);
                readBox(IDC_FIRST, settings->First);
            }
            break;
        case IDC_FIRST:
            if (event == kEventCheckBoxChanged) readBox(IDC_FIRST, settings->First);
            break;
        // This box stands apart from the three above: their changes do not read it, and it reads
        // none of them.
        case IDC_SHARP:
            if (event == kEventCheckBoxChanged) readBox(IDC_SHARP, settings->Sharp);
            break;
        default:
            break;
    }
    return kOk;
}

}  // namespace kanvo
