/*
 * Draws the dialog's controls and turns mouse input into changes of their state, which they report
 * through Raise. Bounds and mouse positions are relative to the dialog, and the Render methods add
 * the dialog's origin only for drawing. Buttons and check boxes share TrackClick, a slider follows
 * the pointer while it is dragged, and a combo box has two modes: HandleMouse opens its list, then
 * HandleOpen and RenderList serve the open list. Text is laid out when it is set, not when it is
 * drawn, so the dialog needs its font before the controls are made.
 */
#include "ui/controls.h"

#include <algorithm>

#include "ui/dialog.h"

namespace kanvo {

namespace {

// The skin: a light desktop look whose faces let a little of the animation through.
constexpr std::uint32_t kLabelText = 0xFFFFFFFFu;
// The top byte of a colour is its opacity: C0 is about 75 %, and the 8C of the backing about 55 %.
constexpr std::uint32_t kLabelShadow = 0xC0000000u;
constexpr std::uint32_t kLabelBacking = 0x8C000000u;
constexpr int kBackingPadX = 3;
constexpr int kBackingPadY = 1;
constexpr std::uint32_t kFaceText = 0xFF1A1A1Au;
constexpr std::uint32_t kButtonFace = 0xE8F0F0F0u;
constexpr std::uint32_t kButtonFaceHot = 0xF0E5F1FBu;
constexpr std::uint32_t kButtonFacePressed = 0xF0CCE4F7u;
constexpr std::uint32_t kBorder = 0xFF7A7A7Au;
constexpr std::uint32_t kBorderHot = 0xFF3C7FB1u;
constexpr std::uint32_t kBoxFace = 0xF0FFFFFFu;
constexpr std::uint32_t kMark = 0xFF1F5FA8u;
constexpr std::uint32_t kGroove = 0xE0E6E6E6u;
constexpr std::uint32_t kGrooveBorder = 0xFF8C8C8Cu;
constexpr std::uint32_t kGrooveFilled = 0xFF3C7FB1u;
constexpr std::uint32_t kListFace = 0xF8FFFFFFu;
constexpr std::uint32_t kListHighlight = 0xFF3399FFu;
constexpr std::uint32_t kListHighlightText = 0xFFFFFFFFu;
constexpr std::uint32_t kScrollThumb = 0xFFA6A6A6u;

// Sizes in pixels. The strokes of the check mark are placed by hand for a square of 13, so they
// must change together with kCheckSize.
constexpr int kCheckSize = 13;
constexpr int kCheckGap = 5;
constexpr int kThumbHeight = 12;
constexpr int kGrooveHeight = 4;
constexpr int kComboArrowWidth = 16;
constexpr int kTextIndent = 4;

bool IsLeft(const InputEvent& event, InputKind kind)
{
    return event.kind == kind && event.button == MouseButton::kLeft;
}

Rect Offset(const Rect& r, int x, int y) { return {r.left + x, r.top + y, r.right + x, r.bottom + y}; }

// The top of a line of text centred in `box`.
int CentredTop(const Rect& box, int lineHeight) { return box.top + (box.bottom - box.top - lineHeight) / 2; }

// Text over the animation: white on a dark translucent backing a little larger
// than the text, with a soft shadow, so that it reads over the white canvas of
// the sketch and wipe stages as over a dark picture (an outline round glyphs
// this small fills the gaps between their strokes).
void LabelText(DrawList& list, const TextRun& run, int x, int y, int lineHeight)
{
    // An empty run gets no backing; the padding alone would otherwise show as a small dark box.
    if (run.width > 0) {
        list.FillRect({x - kBackingPadX, y - kBackingPadY, x + run.width + kBackingPadX, y + lineHeight + kBackingPadY},
                      kLabelBacking);
    }
    // The shadow goes first, one pixel right and down, so that the text covers most of it.
    list.Text(run, x + 1, y + 1, kLabelShadow);
    list.Text(run, x, y, kLabelText);
}

}  // namespace

Control::Control(Dialog& dialog, ControlType type, int id, const Rect& bounds)
    : dialog(dialog), type(type), id(id), bounds(bounds)
{
}

// Callers update their own state before raising and touch no member afterwards. A handler that
// reads the control thus finds the new value, and one that rebuilds the dialog does not pull the
// control from under a caller that still uses it.
void Control::Raise(int event) { dialog.RaiseEvent(event, this); }

// True just for the release that completes a click: the left button went down on the control and
// comes up within it. The caller owns the flag. It is cleared by a release anywhere, so dragging
// off the control before letting go cancels the click, provided the control is also given that
// release.
bool Control::TrackClick(const InputEvent& event, int x, int y, bool* pressed) const
{
    if (IsLeft(event, InputKind::kButtonDown)) {
        *pressed = true;
    } else if (IsLeft(event, InputKind::kButtonUp)) {
        // Read before the flag is cleared on the next line.
        const bool click = *pressed && Contains(x, y);
        *pressed = false;
        return click;
    }
    return false;
}

// Without a font the run is empty. The runs are not made again when the font changes, only when a
// text is set.
TextRun Control::LayoutText(std::string_view text)
{
    Font* font = dialog.GetFont();
    return font != nullptr ? font->Layout(text) : TextRun{};
}

int Control::LineHeight() const
{
    const Font* font = dialog.GetFont();
    return font != nullptr ? font->LineHeight() : 0;
}

// Static text ------------------------------------------------------------------

StaticControl::StaticControl(Dialog& dialog, int id, std::string_view text, const Rect& bounds)
    : Control(dialog, ControlType::kStatic, id, bounds), text(text), run(LayoutText(text))
{
}

void StaticControl::SetText(std::string_view value)
{
    // Unchanged text keeps its run and saves a new layout.
    if (value == text) return;
    text = value;
    run = LayoutText(text);
}

void StaticControl::Render(DrawList& list, int originX, int originY, bool)
{
    const Rect box = Offset(Bounds(), originX, originY);
    LabelText(list, run, box.left, CentredTop(box, LineHeight()), LineHeight());
}

// A label takes no input; the other controls return true for every event they are given.
bool StaticControl::HandleMouse(const InputEvent&, int, int) { return false; }

// Button -------------------------------------------------------------------------

Button::Button(Dialog& dialog, int id, std::string_view text, const Rect& bounds)
    : Control(dialog, ControlType::kButton, id, bounds), text(text), run(LayoutText(text))
{
}

void Button::Render(DrawList& list, int originX, int originY, bool hovered)
{
    const Rect box = Offset(Bounds(), originX, originY);
    // The button looks pressed only while letting go would click it. With the pointer dragged off,
    // the face returns to normal but the border stays lit, as the press is still pending.
    const bool down = pressed && hovered;
    list.FillRect(box, down ? kButtonFacePressed : hovered ? kButtonFaceHot : kButtonFace);
    list.Frame(box, 1, hovered || pressed ? kBorderHot : kBorder);
    // Centres the text and moves it one pixel right and down while pressed: a run of 30 in a box
    // of 80 starts 25 pixels in, or 26 when pressed.
    const int x = box.left + (box.right - box.left - run.width) / 2 + (down ? 1 : 0);
    list.Text(run, x, CentredTop(box, LineHeight()) + (down ? 1 : 0), kFaceText);
}

bool Button::HandleMouse(const InputEvent& event, int x, int y)
{
    if (TrackClick(event, x, y, &pressed)) Raise(kEventButtonClicked);
    return true;
}

// Check box ------------------------------------------------------------------

CheckBox::CheckBox(Dialog& dialog, int id, std::string_view text, const Rect& bounds, bool checked)
    : Control(dialog, ControlType::kCheckBox, id, bounds), text(text), run(LayoutText(text)), checked(checked)
{
}

void CheckBox::Render(DrawList& list, int originX, int originY, bool hovered)
{
    const Rect box = Offset(Bounds(), originX, originY);
    // In a row 20 pixels high the square starts (20 - 13) / 2 = 3 pixels down.
    const int top = box.top + (box.bottom - box.top - kCheckSize) / 2;
    const Rect square{box.left, top, box.left + kCheckSize, top + kCheckSize};
    list.FillRect(square, pressed && hovered ? kButtonFacePressed : kBoxFace);
    list.Frame(square, 1, hovered || pressed ? kBorderHot : kBorder);
    if (checked) {
        const float l = static_cast<float>(square.left);
        const float t = static_cast<float>(square.top);
        // The second stroke begins slightly left of the first one's end, at the same height, so
        // the two overlap and leave no gap at the corner.
        list.Stroke({l + 3.0f, t + 6.5f}, {l + 5.5f, t + 9.5f}, 2.0f, kMark);
        list.Stroke({l + 4.8f, t + 9.5f}, {l + 10.0f, t + 3.0f}, 2.0f, kMark);
    }
    LabelText(list, run, square.right + kCheckGap, CentredTop(box, LineHeight()), LineHeight());
}

bool CheckBox::HandleMouse(const InputEvent& event, int x, int y)
{
    if (TrackClick(event, x, y, &pressed)) {
        // Toggled before the event, because the handler reads the box to learn its new state.
        checked = !checked;
        Raise(kEventCheckBoxChanged);
    }
    return true;
}

// Slider -----------------------------------------------------------------------

Slider::Slider(Dialog& dialog, int id, const Rect& bounds, int min, int max, int value)
    : Control(dialog, ControlType::kSlider, id, bounds), min(min), max(max), value(value)
{
    // Puts a reversed range in order and brings the starting value into it.
    SetRange(min, max);
}

// Raises no event, unlike MoveTo. std::clamp needs min <= max, which SetRange ensures.
void Slider::SetValue(int v) noexcept { value = std::clamp(v, min, max); }

void Slider::SetRange(int low, int high) noexcept
{
    min = std::min(low, high);
    max = std::max(low, high);
    SetValue(value);
}

// The centre travels between half a thumb from either end, so the knob stays within the bounds.
// With a range of 1 to 50 and a span of 98 pixels, value 10 lies 9 * 98 / 49 = 18 pixels from the
// start. The products are formed in 64 bits so that a wide range cannot overflow.
int Slider::ThumbCenter(int v) const noexcept
{
    const int start = Bounds().left + kThumbWidth / 2;
    const int span = Bounds().right - Bounds().left - kThumbWidth;
    if (max == min || span <= 0) return start;
    const long long offset = static_cast<long long>(std::clamp(v, min, max)) - min;
    return start + static_cast<int>(offset * span / (static_cast<long long>(max) - min));
}

// The inverse of ThumbCenter, rounded to the nearest value. With the same range and span, 18
// pixels give 1 + (18 * 49 * 2 + 98) / 196 = 10, and 19 pixels give 11. A pointer beyond either
// end counts as being at that end.
int Slider::ValueAt(int x) const noexcept
{
    const int start = Bounds().left + kThumbWidth / 2;
    const int span = Bounds().right - Bounds().left - kThumbWidth;
    if (max == min || span <= 0) return min;
    const long long range = static_cast<long long>(max) - min;
    const long long offset = std::clamp(x - start, 0, span);
    return static_cast<int>(min + (offset * range * 2 + span) / (2LL * span));
}

void Slider::MoveTo(int x)
{
    const int next = ValueAt(x);
    // Several pixels can share one value; only a real change raises the event.
    if (next == value) return;
    value = next;
    Raise(kEventSliderValueChanged);
}

void Slider::Render(DrawList& list, int originX, int originY, bool hovered)
{
    const Rect box = Offset(Bounds(), originX, originY);
    const int middle = (box.top + box.bottom) / 2;
    // ThumbCenter is relative to the dialog, so the origin is still to be added.
    const int thumb = ThumbCenter(value) + originX;
    // The groove reaches two pixels past the centre's travel at both ends, so a little of the
    // filled part remains at the minimum.
    const Rect groove{box.left + kThumbWidth / 2 - 2, middle - kGrooveHeight / 2, box.right - kThumbWidth / 2 + 2,
                      middle + kGrooveHeight / 2};
    list.FillRect(groove, kGroove);
    list.FillRect({groove.left, groove.top, thumb, groove.bottom}, kGrooveFilled);
    list.Frame(groove, 1, kGrooveBorder);
    const Rect knob{thumb - kThumbWidth / 2, middle - kThumbHeight / 2, thumb + kThumbWidth / 2,
                    middle + kThumbHeight / 2};
    list.FillRect(knob, dragging ? kButtonFacePressed : hovered ? kButtonFaceHot : kButtonFace);
    list.Frame(knob, 1, hovered || dragging ? kBorderHot : kBorder);
}

bool Slider::HandleMouse(const InputEvent& event, int x, int)
{
    if (IsLeft(event, InputKind::kButtonDown)) {
        // A press anywhere on the slider moves the thumb there at once and starts the drag, which
        // lasts until the left button is released.
        dragging = true;
        MoveTo(x);
    } else if (event.kind == InputKind::kMouseMove && dragging) {
        MoveTo(x);
    } else if (IsLeft(event, InputKind::kButtonUp)) {
        dragging = false;
    }
    return true;
}

// Combo box --------------------------------------------------------------------

ComboBox::ComboBox(Dialog& dialog, int id, const Rect& bounds) : Control(dialog, ControlType::kComboBox, id, bounds) {}

// Compares the whole text exactly. A negative start counts as 0, and one past the end finds
// nothing.
int ComboBox::FindItem(std::string_view text, int start) const noexcept
{
    for (int i = std::max(start, 0); i < GetNumItems(); ++i) {
        if (items[static_cast<std::size_t>(i)].text == text) return i;
    }
    return -1;
}

HRESULT ComboBox::AddItem(std::string_view text, std::intptr_t data)
{
    items.push_back({std::string(text), LayoutText(text), data});
    // The first item added becomes the selection, without an event.
    if (selected < 0) selected = 0;
    return kOk;
}

HRESULT ComboBox::SetSelectedByIndex(int index) noexcept
{
    // A bad index leaves the selection as it was. A good one raises no event, so filling the list
    // from code does not look like a choice by the user.
    if (index < 0 || index >= GetNumItems()) return kInvalidArg;
    selected = index;
    return kOk;
}

std::intptr_t ComboBox::GetSelectedData() const noexcept
{
    // 0 also stands for no selection, so a caller whose data may be 0 has to check the selected
    // index too.
    return selected >= 0 ? items[static_cast<std::size_t>(selected)].data : 0;
}

int ComboBox::RowHeight() const
{
    const Font* font = dialog.GetFont();
    // The fallback must not be 0, since the list's geometry divides by the row height.
    return font != nullptr ? font->PixelHeight() : 12;
}

// Places the open list relative to the dialog but fits it to the viewport. It opens downwards
// unless it does not fit there and there is more room above, and it is cut to whole rows. For 20
// rows of 12 pixels, 242 are wanted; if 230 remain below the box and 50 above, it opens downwards
// with (230 - 2) / 12 = 19 rows. The 2 is the frame, one pixel at the top and one at the bottom.
Rect ComboBox::ListBounds() const
{
    const Rect dialogBounds = dialog.Bounds();
    const ViewportSize area = dialog.Viewport();
    const int row = RowHeight();
    const int wanted = std::min(dropHeight, GetNumItems() * row) + 2;
    const int boxTop = dialogBounds.top + Bounds().top;
    const int boxBottom = dialogBounds.top + Bounds().bottom;
    const int below = area.height - boxBottom;
    const int above = boxTop;
    const bool down = wanted <= below || below >= above;
    const int room = std::min(wanted, down ? below : above);
    // One row is kept even when there is no room, so the list never has zero height.
    const int rows = std::max(1, (room - 2) / row);
    const int height = rows * row + 2;
    const int top = down ? Bounds().bottom : Bounds().top - height;
    int left = Bounds().left;
    const int width = Bounds().right - Bounds().left;
    const int overshoot = dialogBounds.left + left + width - area.width;
    // A list that runs over the right edge moves left, but not past the viewport's left edge,
    // which lies at -dialogBounds.left here.
    if (overshoot > 0) left = std::max(left - overshoot, -dialogBounds.left);
    return {left, top, left + width, top + height};
}

int ComboBox::VisibleRows() const
{
    const Rect list = ListBounds();
    // ListBounds keeps one row even for an empty list; the item count limits that to 0.
    return std::min(GetNumItems(), (list.bottom - list.top - 2) / RowHeight());
}

void ComboBox::ClampScroll() noexcept
{
    // With 30 items and 19 rows, firstVisible stays within 0 to 11. The inner max keeps the upper
    // limit from falling below the lower one.
    firstVisible = std::clamp(firstVisible, 0, std::max(0, GetNumItems() - VisibleRows()));
}

// The item under a point, or -1 on the frame, outside the list or below the last item.
int ComboBox::RowAt(int x, int y) const
{
    const Rect list = ListBounds();
    if (x < list.left || x >= list.right || y < list.top + 1 || y >= list.bottom - 1) return -1;
    const int row = firstVisible + (y - list.top - 1) / RowHeight();
    return row < GetNumItems() ? row : -1;
}

void ComboBox::Render(DrawList& list, int originX, int originY, bool hovered)
{
    const Rect box = Offset(Bounds(), originX, originY);
    list.FillRect(box, kBoxFace);
    list.Frame(box, 1, hovered || open ? kBorderHot : kBorder);
    const Rect arrowArea{box.right - kComboArrowWidth, box.top + 1, box.right - 1, box.bottom - 1};
    list.FillRect(arrowArea, open ? kButtonFacePressed : hovered ? kButtonFaceHot : kButtonFace);
    const float ax = static_cast<float>(arrowArea.left + arrowArea.right) / 2;
    const float ay = static_cast<float>(arrowArea.top + arrowArea.bottom) / 2;
    list.Triangle({ax - 4.0f, ay - 2.0f}, {ax + 4.0f, ay - 2.0f}, {ax, ay + 2.5f}, kFaceText);
    if (selected >= 0) {
        list.Text(items[static_cast<std::size_t>(selected)].run, box.left + kTextIndent, CentredTop(box, LineHeight()),
                  kFaceText);
    }
}

void ComboBox::RenderList(DrawList& list, int originX, int originY)
{
    // The viewport or the items may have changed since the last input, and a stale firstVisible
    // would index past the end of the items below.
    ClampScroll();
    const Rect area = Offset(ListBounds(), originX, originY);
    list.FillRect(area, kListFace);
    list.Frame(area, 1, kBorderHot);
    const int row = RowHeight();
    const int rows = VisibleRows();
    // The row under the pointer takes the highlight from the selected item, so only one row is
    // lit.
    const int highlighted = hoveredRow >= 0 ? hoveredRow : selected;
    const bool scrolls = rows < GetNumItems();
    const int textRight = area.right - 1 - (scrolls ? 5 : 0);
    for (int i = 0; i < rows; ++i) {
        const int index = firstVisible + i;
        const int top = area.top + 1 + i * row;
        const bool lit = index == highlighted;
        if (lit) list.FillRect({area.left + 1, top, textRight, top + row}, kListHighlight);
        list.Text(items[static_cast<std::size_t>(index)].run, area.left + kTextIndent, top + (row - LineHeight()) / 2,
                  lit ? kListHighlightText : kFaceText);
    }
    if (scrolls) {
        const int trackTop = area.top + 1;
        const int track = area.bottom - 1 - trackTop;
        // The thumb covers the visible share of the list. With 20 items, 19 rows and a track of
        // 228 pixels it spans 0 to 216 at the top, and 11 to 228 after scrolling by one. It is at
        // least 3 pixels high, however long the list.
        const int thumbTop = trackTop + track * firstVisible / GetNumItems();
        const int thumbBottom = trackTop + track * (firstVisible + rows) / GetNumItems();
        list.FillRect({area.right - 5, thumbTop, area.right - 2, std::max(thumbBottom, thumbTop + 3)}, kScrollThumb);
    }
}

bool ComboBox::HandleMouse(const InputEvent& event, int, int)
{
    // An empty combo box does not open.
    if (IsLeft(event, InputKind::kButtonDown) && GetNumItems() > 0) {
        open = true;
        hoveredRow = -1;
        // Show the selected item: at the top of the list, or as low as the
        // list's end allows.
        firstVisible = std::max(selected, 0);
        ClampScroll();
    }
    return true;
}

// Input while the list is open. The choice is made on release, so a press on the box, a drag to a
// row and a release there selects it; a release on the box itself finds no row and leaves the list
// open for a second click.
bool ComboBox::HandleOpen(const InputEvent& event, int x, int y)
{
    ClampScroll();
    switch (event.kind) {
        case InputKind::kMouseMove:
            hoveredRow = RowAt(x, y);
            break;
        case InputKind::kWheel:
            // A positive wheel step moves towards the start of the list. The rows then shift under
            // a still pointer, so the hovered row is looked up again.
            firstVisible -= event.wheel;
            ClampScroll();
            hoveredRow = RowAt(x, y);
            break;
        case InputKind::kButtonDown:
            if (event.button == MouseButton::kLeft && RowAt(x, y) < 0) {
                const Rect list = ListBounds();
                const bool inList = x >= list.left && x < list.right && y >= list.top && y < list.bottom;
                // A press on the list's frame hits no row but does not close the list; only one
                // outside it does.
                if (!inList) Close();
            }
            break;
        case InputKind::kButtonUp:
            if (event.button == MouseButton::kLeft) {
                const int row = RowAt(x, y);
                if (row >= 0) {
                    // The event is raised even when the row was already selected. The list is
                    // closed first, so the handler finds the combo box in its final state.
                    selected = row;
                    Close();
                    Raise(kEventComboBoxSelectionChanged);
                }
            }
            break;
    }
    return true;
}

void ComboBox::Close() noexcept
{
    open = false;
    // Forgetting the hovered row lets the next opening highlight the selected item. The selection
    // itself stays.
    hoveredRow = -1;
}

}  // namespace kanvo
