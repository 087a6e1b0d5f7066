// The controls of a dialog: static text, button, check box, slider and combo box.
// Positions are pixels relative to the dialog's top-left corner. Only the user's
// mouse actions raise the dialog's callback; calls from the program change a
// control silently.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry.h"
#include "core/result.h"
#include "ui/draw_list.h"
#include "ui/input_event.h"
#include "ui/text.h"

namespace kanvo {

class Dialog;

// Event codes passed to the dialog's callback.
inline constexpr int kEventButtonClicked = 0x0101;
inline constexpr int kEventComboBoxSelectionChanged = 0x0201;
inline constexpr int kEventCheckBoxChanged = 0x0401;
inline constexpr int kEventSliderValueChanged = 0x0501;

enum class ControlType : int {
    kButton = 0,
    kStatic = 1,
    kCheckBox = 2,
    kComboBox = 4,
    kSlider = 5,
};

class Control {
public:
    Control(Dialog& dialog, ControlType type, int id, const Rect& bounds);
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    int GetID() const noexcept { return id; }
    ControlType GetType() const noexcept { return type; }
    // Left, top, right, bottom relative to the dialog.
    const Rect& Bounds() const noexcept { return bounds; }
    bool Contains(int x, int y) const noexcept
    {
        return x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom;
    }

    // Draws the control with the dialog's corner at (originX, originY).
    virtual void Render(DrawList& list, int originX, int originY, bool hovered) = 0;
    // A mouse event at (x, y) relative to the dialog, given while the control is
    // under the pointer or holds the capture. True when the control used it.
    virtual bool HandleMouse(const InputEvent& event, int x, int y) = 0;

protected:
    void Raise(int event);
    // Follows a left press and its release: true for a release on the control
    // after a press on it (a click). *pressed holds the state between the two.
    bool TrackClick(const InputEvent& event, int x, int y, bool* pressed) const;
    TextRun LayoutText(std::string_view text);
    int LineHeight() const;

    Dialog& dialog;

private:
    ControlType type;
    int id;
    Rect bounds;
};

class StaticControl : public Control {
public:
    StaticControl(Dialog& dialog, int id, std::string_view text, const Rect& bounds);
    const std::string& GetText() const noexcept { return text; }
    void SetText(std::string_view text);
    void Render(DrawList& list, int originX, int originY, bool hovered) override;
    bool HandleMouse(const InputEvent& event, int x, int y) override;

private:
    std::string text;
    TextRun run;
};

class Button : public Control {
public:
    Button(Dialog& dialog, int id, std::string_view text, const Rect& bounds);
    const std::string& GetText() const noexcept { return text; }
    bool IsPressed() const noexcept { return pressed; }
    void Render(DrawList& list, int originX, int originY, bool hovered) override;
    bool HandleMouse(const InputEvent& event, int x, int y) override;

private:
    std::string text;
    TextRun run;
    bool pressed = false;
};

class CheckBox : public Control {
public:
    CheckBox(Dialog& dialog, int id, std::string_view text, const Rect& bounds, bool checked);
    const std::string& GetText() const noexcept { return text; }
    bool GetChecked() const noexcept { return checked; }
    void SetChecked(bool value) noexcept { checked = value; }
    void Render(DrawList& list, int originX, int originY, bool hovered) override;
    bool HandleMouse(const InputEvent& event, int x, int y) override;

private:
    std::string text;
    TextRun run;
    bool checked;
    bool pressed = false;
};

class Slider : public Control {
public:
    // The width of the thumb; its middle travels from thumbWidth / 2 inside the
    // left edge to as far inside the right edge.
    static constexpr int kThumbWidth = 10;

    Slider(Dialog& dialog, int id, const Rect& bounds, int min, int max, int value);
    int GetValue() const noexcept { return value; }
    int GetMin() const noexcept { return min; }
    int GetMax() const noexcept { return max; }
    // Kept within the range.
    void SetValue(int value) noexcept;
    // A range whose ends are swapped is put in order; the value is kept within it.
    void SetRange(int min, int max) noexcept;
    // The x (relative to the dialog) of the thumb's middle for a value.
    int ThumbCenter(int value) const noexcept;
    // The value whose thumb middle is nearest to x (relative to the dialog).
    int ValueAt(int x) const noexcept;
    bool IsDragging() const noexcept { return dragging; }
    void Render(DrawList& list, int originX, int originY, bool hovered) override;
    bool HandleMouse(const InputEvent& event, int x, int y) override;

private:
    void MoveTo(int x);

    int min;
    int max;
    int value;
    bool dragging = false;
};

class ComboBox : public Control {
public:
    ComboBox(Dialog& dialog, int id, const Rect& bounds);

    // The index of the first item with exactly this text at or after `start`, or -1.
    int FindItem(std::string_view text, int start = 0) const noexcept;
    // Appends an item; the first one becomes the selected one.
    HRESULT AddItem(std::string_view text, std::intptr_t data);
    // kInvalidArg for an index outside the items, which leaves the selection.
    HRESULT SetSelectedByIndex(int index) noexcept;
    int GetSelectedIndex() const noexcept { return selected; }
    // The data of the selected item; 0 when there is none.
    std::intptr_t GetSelectedData() const noexcept;
    int GetNumItems() const noexcept { return static_cast<int>(items.size()); }
    const std::string& GetItemText(int index) const { return items.at(static_cast<std::size_t>(index)).text; }
    // The height of the drop-down list, in pixels, when the window has room.
    void SetDropHeight(int height) noexcept { dropHeight = height; }
    int GetDropHeight() const noexcept { return dropHeight; }

    bool IsOpen() const noexcept { return open; }
    // Where the open list lies, relative to the dialog: below the box when it
    // fits in the dialog's drawing area, else on the side with more room, as high
    // as fits there, in whole rows of RowHeight inside a one-pixel frame.
    Rect ListBounds() const;
    int RowHeight() const;
    int VisibleRows() const;
    // The first item shown in the open list.
    int FirstVisible() const noexcept { return firstVisible; }

    void Render(DrawList& list, int originX, int originY, bool hovered) override;
    // The open list, drawn after every other control.
    void RenderList(DrawList& list, int originX, int originY);
    // A press opens the list.
    bool HandleMouse(const InputEvent& event, int x, int y) override;
    // Any event while the list is open: the pointer highlights a row, the wheel
    // scrolls, a release on a row picks it, a press outside the list closes it.
    bool HandleOpen(const InputEvent& event, int x, int y);
    void Close() noexcept;

private:
    struct Item {
        std::string text;
        TextRun run;
        std::intptr_t data;
    };
    // Keeps the first visible item where the list is as full as it can be.
    void ClampScroll() noexcept;
    int RowAt(int x, int y) const;

    std::vector<Item> items;
    int selected = -1;
    int dropHeight = 100;
    bool open = false;
    int firstVisible = 0;
    int hoveredRow = -1;
};

}  // namespace kanvo
