// A dialog drawn inside the frame over whatever is beneath it: a translucent
// four-corner gradient with controls on it, used with the mouse only. The host
// sets a callback for the user's actions, passes input events to MsgProc while
// the dialog is shown, and calls Render after the scene each frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry.h"
#include "core/result.h"
#include "present/presenter.h"
#include "ui/controls.h"
#include "ui/input_event.h"

namespace kanvo {

class DialogResourceManager;
class Font;

// The callback of a dialog: event code, control id, the control, the context
// given with it.
using GuiCallback = void (*)(int event, int id, Control* control, void* context);

class Dialog {
public:
    Dialog() = default;
    ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Registers the dialog with `manager`, whose fonts and device it uses.
    void Init(DialogResourceManager* manager);
    void RemoveAllControls();
    // Font slot `index` (controls use slot 0). Returns the font's result: kOk,
    // or why it cannot be used (the manager's FontError says more).
    HRESULT SetFont(int index, const std::string& family, int height, int weight);
    void SetLocation(int x, int y) noexcept { left = x, top = y; }
    void SetSize(int width, int height) noexcept { this->width = width, this->height = height; }
    Rect Bounds() const noexcept { return {left, top, left + width, top + height}; }
    void SetBackgroundColors(std::uint32_t topLeft, std::uint32_t topRight, std::uint32_t bottomLeft,
                             std::uint32_t bottomRight) noexcept;
    void SetCallback(GuiCallback callback, void* context) noexcept;

    // Each adds a control (kInvalidArg before Init) and, when `created` is given,
    // puts it there. Controls are drawn in the order they were added.
    HRESULT AddStatic(int id, std::string_view text, int x, int y, int w, int h, StaticControl** created = nullptr);
    HRESULT AddButton(int id, std::string_view text, int x, int y, int w, int h, Button** created = nullptr);
    HRESULT AddCheckBox(int id, std::string_view text, int x, int y, int w, int h, bool checked = false,
                        CheckBox** created = nullptr);
    HRESULT AddSlider(int id, int x, int y, int w, int h, int min = 0, int max = 100, int value = 50,
                      Slider** created = nullptr);
    HRESULT AddComboBox(int id, int x, int y, int w, int h, ComboBox** created = nullptr);

    // The first control with this id and type, or null.
    Control* GetControl(int id, ControlType type) const noexcept;
    StaticControl* GetStatic(int id) const noexcept;
    Button* GetButton(int id) const noexcept;
    CheckBox* GetCheckBox(int id) const noexcept;
    Slider* GetSlider(int id) const noexcept;
    ComboBox* GetComboBox(int id) const noexcept;
    const std::vector<std::unique_ptr<Control>>& Controls() const noexcept { return controls; }

    // Draws the dialog through `presenter` (the manager's device). kOk, the
    // font's failure (nothing drawn: a dialog without its text is no use), or
    // kInvalidArg before Init. Nothing is drawn while hidden. Allocates nothing
    // once the first frame has been drawn.
    HRESULT Render(Presenter& presenter);
    // Handles a mouse event while visible: true when the dialog used it (it fell
    // on the dialog or its open drop-down list, or a control holds the mouse).
    bool MsgProc(const InputEvent& event);

    bool GetVisible() const noexcept { return visible; }
    // Hiding lets go of a held control and closes an open list.
    void SetVisible(bool value) noexcept;

    // For the controls: the callback, the font, the manager.
    void RaiseEvent(int event, Control* control);
    Font* GetFont() const noexcept;
    DialogResourceManager* GetManager() const noexcept { return manager; }
    // Called by the manager when it goes away before the dialog.
    void ForgetManager() noexcept { manager = nullptr; }
    // The drawing area: the one of the last frame, else the manager's device's.
    ViewportSize Viewport() const;

private:
    template <typename T> T* Find(int id, ControlType type) const noexcept
    {
        return static_cast<T*>(GetControl(id, type));
    }
    template <typename T, typename... Args> HRESULT Add(T** created, Args&&... args);
    Control* ControlAt(int x, int y) const noexcept;

    DialogResourceManager* manager = nullptr;
    std::vector<int> fontSlots;
    std::vector<std::unique_ptr<Control>> controls;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::uint32_t colors[4] = {0, 0, 0, 0};
    GuiCallback callback = nullptr;
    void* callbackContext = nullptr;
    bool visible = true;
    Control* captured = nullptr;    // the control that holds the mouse between a press and its release
    Control* hovered = nullptr;     // the control under the pointer
    ComboBox* openCombo = nullptr;  // the combo box whose list is open
    ViewportSize lastViewport;
    // Counts RemoveAllControls calls, so that input handling can tell when a
    // callback rebuilt the dialog under it.
    unsigned generation = 0;
};

}  // namespace kanvo
