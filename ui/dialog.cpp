/*
 * Keeps a panel of controls, hands mouse events to them and draws them with the fonts, atlas and
 * vertex list of a resource manager. Init has to come before SetFont, the Add functions and the
 * first drawn frame. MsgProc picks one receiver per event: the open drop-down list, else the
 * control holding the mouse, else the one under the pointer. The pointers captured, hovered and
 * openCombo own nothing; RemoveAllControls clears them and raises generation, by which a MsgProc
 * still running notices the change.
 */
#include "ui/dialog.h"

#include "ui/dialog_resource_manager.h"

namespace kanvo {

// The manager holds a plain pointer to the dialog, which has to go before the dialog does. When
// the manager went first, ForgetManager has already made this one null.
Dialog::~Dialog()
{
    if (manager != nullptr) manager->UnregisterDialog(this);
}

// Moves the registration from the old manager to the new one; null only detaches.
void Dialog::Init(DialogResourceManager* resources)
{
    if (manager == resources) return;
    if (manager != nullptr) manager->UnregisterDialog(this);
    manager = resources;
    if (manager != nullptr) manager->RegisterDialog(this);
}

void Dialog::RemoveAllControls()
{
    // Cleared before the controls are destroyed, so that none of the three is left pointing at a
    // dead one.
    captured = nullptr;
    hovered = nullptr;
    openCombo = nullptr;
    ++generation;
    controls.clear();
}

HRESULT Dialog::SetFont(int index, const std::string& family, int height, int weight)
{
    if (manager == nullptr || index < 0) return kInvalidArg;
    // Slots skipped over get -1, for which the manager has no font. If the first call is for index
    // 2, the slots are -1, -1 and the new font; GetFont reads slot 0, so it still returns null and
    // Render draws nothing.
    if (fontSlots.size() <= static_cast<std::size_t>(index)) fontSlots.resize(static_cast<std::size_t>(index) + 1, -1);
    const int font = manager->AddFont(family, height, weight);
    fontSlots[static_cast<std::size_t>(index)] = font;
    if (manager->GetFont(font) == nullptr) return Failed(manager->FontResult()) ? manager->FontResult() : kFail;
    return kOk;
}

void Dialog::SetBackgroundColors(std::uint32_t topLeft, std::uint32_t topRight, std::uint32_t bottomLeft,
                                 std::uint32_t bottomRight) noexcept
{
    colors[0] = topLeft;
    colors[1] = topRight;
    colors[2] = bottomLeft;
    colors[3] = bottomRight;
}

void Dialog::SetCallback(GuiCallback function, void* context) noexcept
{
    callback = function;
    callbackContext = context;
}

// *created is set to null first, so a failed call leaves no stale pointer there. The pointer
// handed out survives later additions, as a growing vector moves only the unique_ptrs; it ends
// with RemoveAllControls or the dialog.
template <typename T, typename... Args> HRESULT Dialog::Add(T** created, Args&&... args)
{
    if (created != nullptr) *created = nullptr;
    if (manager == nullptr) return kInvalidArg;
    auto control = std::make_unique<T>(*this, std::forward<Args>(args)...);
    if (created != nullptr) *created = control.get();
    controls.push_back(std::move(control));
    return kOk;
}

HRESULT Dialog::AddStatic(int id, std::string_view text, int x, int y, int w, int h, StaticControl** created)
{
    // The right and bottom edges are exclusive: x 10 and w 100 give right 110, and Contains
    // accepts 10 to 109.
    return Add(created, id, text, Rect{x, y, x + w, y + h});
}

HRESULT Dialog::AddButton(int id, std::string_view text, int x, int y, int w, int h, Button** created)
{
    return Add(created, id, text, Rect{x, y, x + w, y + h});
}

HRESULT Dialog::AddCheckBox(int id, std::string_view text, int x, int y, int w, int h, bool checked, CheckBox** created)
{
    return Add(created, id, text, Rect{x, y, x + w, y + h}, checked);
}

HRESULT Dialog::AddSlider(int id, int x, int y, int w, int h, int min, int max, int value, Slider** created)
{
    return Add(created, id, Rect{x, y, x + w, y + h}, min, max, value);
}

HRESULT Dialog::AddComboBox(int id, int x, int y, int w, int h, ComboBox** created)
{
    return Add(created, id, Rect{x, y, x + w, y + h});
}

// Id and type must both match, so a button and a slider may share an id. Find relies on the type
// match for its static_cast.
Control* Dialog::GetControl(int id, ControlType type) const noexcept
{
    for (const auto& control : controls) {
        if (control->GetID() == id && control->GetType() == type) return control.get();
    }
    return nullptr;
}

StaticControl* Dialog::GetStatic(int id) const noexcept { return Find<StaticControl>(id, ControlType::kStatic); }
Button* Dialog::GetButton(int id) const noexcept { return Find<Button>(id, ControlType::kButton); }
CheckBox* Dialog::GetCheckBox(int id) const noexcept { return Find<CheckBox>(id, ControlType::kCheckBox); }
Slider* Dialog::GetSlider(int id) const noexcept { return Find<Slider>(id, ControlType::kSlider); }
ComboBox* Dialog::GetComboBox(int id) const noexcept { return Find<ComboBox>(id, ControlType::kComboBox); }

Font* Dialog::GetFont() const noexcept
{
    if (manager == nullptr || fontSlots.empty()) return nullptr;
    return manager->GetFont(fontSlots[0]);
}

ViewportSize Dialog::Viewport() const
{
    if (lastViewport.width > 0 && lastViewport.height > 0) return lastViewport;
    if (manager != nullptr) return manager->Viewport();
    return {};
}

void Dialog::RaiseEvent(int event, Control* control)
{
    if (callback != nullptr) callback(event, control->GetID(), control, callbackContext);
}

HRESULT Dialog::Render(Presenter& presenter)
{
    if (!visible) return kOk;
    if (manager == nullptr) return kInvalidArg;
    // kFail covers a dialog whose slot 0 was never set, when the manager may have no failure to
    // report.
    if (GetFont() == nullptr) return Failed(manager->FontResult()) ? manager->FontResult() : kFail;
    lastViewport = presenter.Viewport();
    const PresenterTexture* texture = manager->AtlasTexture(presenter);
    DrawList& list = manager->Vertices();
    // The list belongs to the manager and is shared by its dialogs, so it is emptied here and
    // handed to the presenter before returning.
    list.Reset(manager->Atlas().WhiteU(), manager->Atlas().WhiteV());
    list.Gradient(Bounds(), colors[0], colors[1], colors[2], colors[3]);
    for (const auto& control : controls) {
        control->Render(list, left, top, control.get() == hovered);
    }
    if (openCombo != nullptr) openCombo->RenderList(list, left, top);
    const auto& vertices = list.Vertices();
    presenter.DrawTriangles(vertices.data(), static_cast<int>(vertices.size()), texture);
    return kOk;
}

Control* Dialog::ControlAt(int x, int y) const noexcept
{
    // The latest control on top; static text takes no input, so a label lying
    // over another control lets the clicks through to it.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        if ((*it)->GetType() != ControlType::kStatic && (*it)->Contains(x, y)) return it->get();
    }
    return nullptr;
}

bool Dialog::MsgProc(const InputEvent& event)
{
    if (!visible) return false;
    const int x = event.x - left;
    const int y = event.y - top;
    const bool isLeftUp = event.kind == InputKind::kButtonUp && event.button == MouseButton::kLeft;
    hovered = ControlAt(x, y);
    // A control's event may reach a callback that rebuilds the dialog: after
    // one, nothing of the old controls is touched.
    const unsigned before = generation;
    if (openCombo != nullptr) {
        // The open list takes everything, so a press elsewhere only closes it.
        ComboBox* combo = openCombo;
        combo->HandleOpen(event, x, y);
        // The generation is compared first because after a rebuild the combo box is gone and
        // IsOpen must not be called on it; RemoveAllControls has then cleared openCombo already.
        if (generation == before && !combo->IsOpen()) openCombo = nullptr;
        return true;
    }
    if (captured != nullptr) {
        Control* holder = captured;
        // Let go before the call, so that a callback hiding the dialog finds no holder and sends
        // it no second release.
        if (isLeftUp) captured = nullptr;
        holder->HandleMouse(event, x, y);
        return true;
    }
    const bool inside = x >= 0 && y >= 0 && x < width && y < height;
    // The bare background and labels still use the event. A control reaching beyond the dialog's
    // edge gets its input all the same, as it is looked up before this test.
    if (hovered == nullptr) return inside;
    // Without a capture or an open list, only a left press is passed on; moves, the wheel and
    // other buttons over a control just count as used.
    if (event.kind == InputKind::kButtonDown && event.button == MouseButton::kLeft) {
        Control* target = hovered;
        // Held from the press on, so that the release reaches it wherever it
        // happens; a combo box holds nothing, its open list takes the input.
        if (target->GetType() != ControlType::kComboBox) captured = target;
        target->HandleMouse(event, x, y);
        if (generation != before) return true;
        if (target->GetType() == ControlType::kComboBox && static_cast<ComboBox*>(target)->IsOpen()) {
            openCombo = static_cast<ComboBox*>(target);
        }
    }
    return true;
}

void Dialog::SetVisible(bool value) noexcept
{
    visible = value;
    if (visible) return;
    if (captured != nullptr) {
        InputEvent release{InputKind::kButtonUp, -1000000, -1000000, MouseButton::kLeft, 0};
        Control* holder = captured;
        captured = nullptr;
        // A release far away lets the control go without a click.
        holder->HandleMouse(release, release.x, release.y);
    }
    // The combo box has its own open state besides openCombo, so the two are reset together.
    if (openCombo != nullptr) openCombo->Close();
    openCombo = nullptr;
    hovered = nullptr;
}

}  // namespace kanvo
