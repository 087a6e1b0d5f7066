// The settings dialog: Japanese controls laid out from the settings record, each
// change copied into the record at once. Its buttons (OK, Cancel, Reset) are left
// to the run mode that hosts it, which saves, reloads or resets the record and
// may build the dialog again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/result.h"
#include "os/display_info.h"
#include "ui/dialog.h"
#include "ui/dialog_resource_manager.h"

namespace kanvo {

// Control ids; labels that are never looked up have -1.
inline constexpr int IDC_OK = 0;
inline constexpr int IDC_CANCEL = 1;
inline constexpr int IDC_RESET = 2;
inline constexpr int IDC_RESOLUTION = 3;
inline constexpr int IDC_SPEED = 4;
inline constexpr int IDC_SPEED_VALUE = 5;
inline constexpr int IDC_DURATION = 6;
inline constexpr int IDC_DURATION_VALUE = 7;
inline constexpr int IDC_HIGHQUALITY = 8;
inline constexpr int IDC_ZOOM = 9;
inline constexpr int IDC_FIRST = 10;
inline constexpr int IDC_SHARP = 11;

// The dialog's font, its corner and size on the back buffer, and the colours of
// its background corners (top-left, top-right, bottom-left, bottom-right):
// transparent black and white at 20 % opacity, so the animation shows through.
inline constexpr char kConfigDialogFont[] = "MS UI Gothic";
inline constexpr int kConfigDialogFontHeight = 12;
inline constexpr int kConfigDialogFontWeight = 400;
inline constexpr Rect kConfigDialogBounds{20, 20, 380, 430};
inline constexpr std::uint32_t kConfigDialogCorners[4] = {0x00000000u, 0x33FFFFFFu, 0x33FFFFFFu, 0x00000000u};

class CConfigDialogBase {
public:
    virtual ~CConfigDialogBase() = default;
    // (Re)creates every control from the current values of `settings` and
    // remembers the record. kOk, or the font's failure when the dialog cannot show
    // its text (the controls exist all the same; the manager's FontError says why).
    virtual HRESULT Build(CSettings* settings, DialogResourceManager* manager) = 0;
    // Copies a changed control's value into the remembered settings. Always kOk.
    virtual HRESULT OnGUIEvent(int event, int id, Control* control) = 0;

    // The dialog the host shows, hides, feeds with input and draws.
    Dialog& GetDialog() noexcept { return dialog; }
    const Dialog& GetDialog() const noexcept { return dialog; }

protected:
    Dialog dialog;
};

class CConfigDialog : public CConfigDialogBase {
public:
    // `modes`: the display modes offered, as ListedDisplayModes orders them.
    explicit CConfigDialog(std::vector<DisplayMode> modes);

    HRESULT Build(CSettings* settings, DialogResourceManager* manager) override;
    HRESULT OnGUIEvent(int event, int id, Control* control) override;

    const std::vector<DisplayMode>& Modes() const noexcept { return modes; }

private:
    void FillResolutions(ComboBox& combo);
    bool IsChecked(int id) const noexcept;

    std::vector<DisplayMode> modes;
    CSettings* settings = nullptr;  // the record edited, not owned; null until the first Build
};

// A new dialog with no controls and no settings, offering `modes` (any order;
// those below 640 x 480 are left out).
std::unique_ptr<CConfigDialogBase> CreateConfigDialog(std::vector<DisplayMode> modes);

// The modes of 640 x 480 and larger, sorted by width, then height, then format,
// then refresh rate.
std::vector<DisplayMode> ListedDisplayModes(std::vector<DisplayMode> modes);

// A display size as the list shows it: "%4dx%4d", so 800 x 600 is " 800x 600".
std::string DisplaySizeText(std::int32_t width, std::int32_t height);

}  // namespace kanvo
