// The GUI object framework: the drawing list of objects owned by their
// creators, full and partial redraw, hiding, modality, selection and focus
// order, and the routing of button events and input movements. Owns the list
// head, the selection, the touched object, the open dialog and the redraw state.
#include "gui/gui.h"

#include "gui/_gui.h"
#include "hal.h"
#include "screen/lcd.h"

typedef void (*guiRoutine)(guiObject_t* obj);

// What the framework does by object type. An object that can be touched has
// touch, which ENTER calls while the object is selected (pressed, held,
// released) and the release of a modal button calls with PRESS_RELEASE; one
// with press takes every navigation button instead. Both return 1 when they
// used the event.
struct GuiTypeOps {
    // draw and remove are called without a null test, so a type with nothing to do there has
    // no_op. touch and press may be null and are tested before each call.
    guiRoutine draw;
    guiRoutine remove;  // releases what the object holds besides its record
    u8 (*touch)(guiObject_t* obj, s8 press_type);
    u8 (*press)(guiObject_t* obj, u32 button, s8 press_type);
};

static void no_op(guiObject_t*) {}
static void remove_dialog(guiObject_t* obj);
static u8 touch_label(guiObject_t* obj, s8 press_type);
static u8 touch_image(guiObject_t* obj, s8 press_type);
static u8 touch_textselect(guiObject_t* obj, s8 press_type);
static u8 press_textselect(guiObject_t* obj, u32 button, s8 press_type);

// By GUIType.
static const struct GuiTypeOps type_ops[NUM_GUI_TYPES] = {
    {no_op, no_op, nullptr, nullptr},                                 // UnknownGUI
    {GUI_DrawButton, no_op, GUI_TouchButton, nullptr},                // Button
    {GUI_DrawLabel, no_op, touch_label, nullptr},                     // Label
    {GUI_DrawImage, no_op, touch_image, nullptr},                     // Image
    {no_op, no_op, nullptr, nullptr},                                 // CheckBox
    {no_op, no_op, nullptr, nullptr},                                 // Dropdown
    {GUI_DrawDialog, remove_dialog, nullptr, nullptr},                // Dialog
    {GUI_DrawXYGraph, no_op, nullptr, nullptr},                       // XYGraph
    {GUI_DrawBarGraph, no_op, nullptr, nullptr},                      // BarGraph
    {GUI_DrawTextSelect, no_op, touch_textselect, press_textselect},  // TextSelect
    {GUI_DrawKeyboard, GUI_RemoveKeyboard, nullptr, nullptr},         // Keyboard
    {GUI_DrawScrollbar, GUI_RemoveScrollbar, nullptr, nullptr},       // Scrollbar
    {GUI_DrawScrollable, GUI_RemoveScrollableObjs, nullptr, nullptr}, // Scrollable
    {GUI_DrawRect, no_op, nullptr, nullptr},                          // Rect
};

guiObject_t* objHEAD;
guiObject_t* objSELECTED;
// The object that has had a press and waits for its release. remove_obj clears it, so a record
// that was removed is not touched afterwards.
guiObject_t* objTOUCHED;
guiObject_t* objDIALOG;
// The button that EXIT works while a dialog is open: the last one created, so Cancel in a dialog
// with both buttons. Null when the dialog has none.
guiObject_t* objModalButton;
// Holds a FULL_REDRAW value. While it is nonzero, GUI_DrawBackground skips single boxes and
// GUI_DrawDialog draws its frame again.
u8 FullRedraw;
// The list new objects are appended to: the drawing list, or the rows of the
// scrollable list being built.
static guiObject_t** append_list = &objHEAD;
// Gets the new selection from GUI_SetSelected, and null when EXIT drops the selection.
// GUI_SelectQuietly and GUI_SetSelectable change the selection without calling it.
static void (*select_notify)(guiObject_t* obj);
static buttonAction_t button_action;
static buttonAction_t button_modalaction;

static unsigned handle_buttons(u32 button, unsigned flags, void* data);
static unsigned handle_modalbuttons_zentor(u32 button, unsigned flags, void* data);
static u8 obj_button(guiObject_t* obj, u32 button, unsigned flags);
static int is_visible_selectable(guiObject_t* obj);
static guiObject_t* step_in_scrollable(guiObject_t* orig, int forward, guiObject_t** at);
static void remove_obj(guiObject_t** list, guiObject_t* obj);
static void unlink_object(guiObject_t** head, guiObject_t* obj);

// Appends at the tail, so objects are drawn in the order of their creation and later ones lie on
// top. The flags are only added to, so the creator clears the record first. A record that is still
// linked must be removed before it comes here again, because clearing its next would cut off the
// objects behind it.
void connect_object(guiObject_t* obj, u16 x, u16 y, u16 width, u16 height, enum GUIType type)
{
    obj->box.x = x;
    obj->box.y = y;
    obj->box.width = width;
    obj->box.height = height;
    obj->Type = type;
    obj->flags |= OBJFLAG_USED | OBJFLAG_DIRTY;
    obj->next = nullptr;
    // Walks the links rather than the objects, so an empty list needs no case of its own: the
    // first link is then the list head itself.
    guiObject_t** link = append_list;
    while (*link)
        link = &(*link)->next;
    *link = obj;
}

// Returns the list used until now, so that the caller can put it back once its rows are built.
// Until then every new object lands in the given list.
guiObject_t** GUI_AppendTo(guiObject_t** list)
{
    guiObject_t** previous = append_list;
    append_list = list;
    return previous;
}

void GUI_DrawBackground(u16 x, u16 y, u16 w, u16 h)
{
    if (w == 0 || h == 0)
        return;
    // During a full redraw the display was just cleared as a whole.
    if (FullRedraw && !(x == 0 && y == 0 && w == LCD_WIDTH && h == LCD_HEIGHT))
        return;
    if (objDIALOG)
        GUI_DialogDrawBackground(x, y, w, h);
    else
        LCD_FillRect(x, y, w, h, 0);
}

// The dirty flag is cleared after the draw routine has run, so a redraw that the routine requests
// for its own object is dropped.
void GUI_DrawObject(guiObject_t* obj)
{
    type_ops[obj->Type].draw(obj);
    obj->flags &= ~OBJFLAG_DIRTY;
}

// Hidden objects lose their dirty flag without having their box erased; GUI_DrawScreen has cleared
// the display before it comes here.
void GUI_DrawList(guiObject_t* head)
{
    for (guiObject_t* obj = head; obj; obj = obj->next) {
        if (obj->flags & OBJFLAG_HIDDEN)
            obj->flags &= ~OBJFLAG_DIRTY;
        else
            GUI_DrawObject(obj);
    }
}

void GUI_DrawObjects()
{
    GUI_DrawList(objHEAD);
}

void GUI_DrawScreen()
{
    // The clearing covers the whole display, the one size that GUI_DrawBackground lets through
    // while FullRedraw is set.
    GUI_DrawBackground(0, 0, LCD_WIDTH, LCD_HEIGHT);
    // Must be nonzero while the objects draw, also when this is called directly and not through
    // GUI_RefreshScreen. An open dialog then draws its frame again instead of clearing only its
    // text.
    FullRedraw = REDRAW_IF_NOT_MODAL;
    GUI_DrawObjects();
    FullRedraw = REDRAW_ONLY_DIRTY;
    LCD_ForceUpdate();
}

// Works in two passes: first the boxes of objects hidden since the last refresh are erased, then
// the visible dirty ones are drawn. In a single pass, erasing a later hidden object could wipe out
// an earlier one just drawn at the same place.
void GUI_RefreshList(guiObject_t* start)
{
    for (guiObject_t* obj = start; obj; obj = obj->next) {
        // Both bits must be set, 0x02 and 0x08 together being 0x0a. Flags 0x0b match; 0x03, hidden
        // and already erased, gives 0x02 and is passed over.
        if ((obj->flags & (OBJFLAG_HIDDEN | OBJFLAG_DIRTY)) == (OBJFLAG_HIDDEN | OBJFLAG_DIRTY)) {
            GUI_DrawBackground(obj->box.x, obj->box.y, obj->box.width, obj->box.height);
            obj->flags &= ~OBJFLAG_DIRTY;
        }
    }
    for (guiObject_t* obj = start; obj; obj = obj->next) {
        if (obj->flags & OBJFLAG_HIDDEN)
            continue;
        // A list that has rows is not drawn itself: its rows are refreshed one by one by the same
        // rules. Without rows it is treated like any other object.
        if (obj->Type == Scrollable && ((guiScrollable_t*)obj)->head) {
            GUI_RefreshList(((guiScrollable_t*)obj)->head);
            obj->flags &= ~OBJFLAG_DIRTY;
        } else if (obj->flags & OBJFLAG_DIRTY) {
            // A transparent object does not cover its whole box, so the old contents go first.
            // Others are drawn straight over what was there.
            if (obj->flags & OBJFLAG_TRANSPARENT)
                GUI_DrawBackground(obj->box.x, obj->box.y, obj->box.width, obj->box.height);
            GUI_DrawObject(obj);
        }
    }
}

void GUI_RefreshScreen()
{
    guiObject_t* modal = GUI_IsModal();
    if (FullRedraw) {
        // REDRAW_IF_NOT_MODAL is dropped while a dialog is open, as a full redraw would also draw
        // the page's objects. A modal object of another type does not hold it back.
        if (!modal || modal->Type != Dialog || FullRedraw == REDRAW_EVERYTHING) {
            GUI_DrawScreen();
            return;
        }
        FullRedraw = REDRAW_ONLY_DIRTY;
    }
    // Starting at the modal object leaves everything linked before it alone, while objects created
    // after it, such as a dialog's buttons, are still refreshed.
    GUI_RefreshList(modal ? modal : objHEAD);
    LCD_ForceUpdate();
}

void GUI_RedrawAllObjects()
{
    FullRedraw = REDRAW_EVERYTHING;
}

// Only marks the object; the next refresh draws it. Null is accepted, so callers can pass
// objSELECTED untested.
void _GUI_Redraw(guiObject_t* obj)
{
    if (obj)
        obj->flags |= OBJFLAG_DIRTY;
}

// Ends when the head is null, so it relies on each linked object carrying OBJFLAG_USED: remove_obj
// leaves others in place.
void GUI_RemoveList(guiObject_t** head)
{
    while (*head)
        remove_obj(head, *head);
}

void GUI_RemoveObj(guiObject_t* obj)
{
    remove_obj(&objHEAD, obj);
}

// Removes obj and everything linked behind it, that is, whatever was created after it. An object
// that is not in the drawing list changes nothing.
void GUI_RemoveHierObjects(guiObject_t* obj)
{
    if (!obj)
        return;
    if (obj == objHEAD) {
        GUI_RemoveAllObjects();
        return;
    }
    guiObject_t* prev = objHEAD;
    while (prev && prev->next != obj)
        prev = prev->next;
    if (!prev)
        return;
    // Reads prev->next afresh each time, because removing a dialog takes the objects behind it
    // along.
    while (prev->next)
        GUI_RemoveObj(prev->next);
    FullRedraw = REDRAW_IF_NOT_MODAL;
}

void GUI_RemoveAllObjects()
{
    while (objHEAD)
        GUI_RemoveObj(objHEAD);
    objSELECTED = nullptr;
    objTOUCHED = nullptr;
    FullRedraw = REDRAW_EVERYTHING;
}

void GUI_SetHidden(guiObject_t* obj, u8 state)
{
    u8 hidden = (obj->flags & OBJFLAG_HIDDEN) ? 1 : 0;
    if (hidden == (state ? 1 : 0))
        return;
    // The states are known to differ here, so flipping the bit sets the wanted one. The dirty flag
    // then makes the next refresh erase the box or draw the object.
    obj->flags ^= OBJFLAG_HIDDEN;
    obj->flags |= OBJFLAG_DIRTY;
}

guiObject_t* GUI_IsModal()
{
    if (objDIALOG)
        return objDIALOG;
    for (guiObject_t* obj = objHEAD; obj; obj = obj->next) {
        // The modal object must be in use and not hidden: of the three bits, 0x07, exactly 0x05
        // must be set.
        if ((obj->flags & (OBJFLAG_USED | OBJFLAG_MODAL | OBJFLAG_HIDDEN)) == (OBJFLAG_USED | OBJFLAG_MODAL))
            return obj;
    }
    return nullptr;
}

guiObject_t* GUI_GetSelected()
{
    return objSELECTED;
}

// Null does not clear the selection, and selecting the same object again neither redraws nor
// notifies.
void GUI_SetSelected(guiObject_t* obj)
{
    if (!obj || obj == objSELECTED)
        return;
    _GUI_Redraw(objSELECTED);
    // Set before the callback runs, so that GUI_GetSelected already gives the new object there.
    objSELECTED = obj;
    if (select_notify)
        select_notify(obj);
    _GUI_Redraw(obj);
}

// Unlike GUI_SetSelected it takes null, which clears the selection; a dialog without buttons needs
// that.
void GUI_SelectQuietly(guiObject_t* obj)
{
    _GUI_Redraw(objSELECTED);
    objSELECTED = obj;
    _GUI_Redraw(obj);
}

void GUI_SetSelectable(guiObject_t* obj, u8 selectable)
{
    if (selectable) {
        obj->flags |= OBJFLAG_SELECTABLE;
        return;
    }
    obj->flags &= ~OBJFLAG_SELECTABLE;
    if (objSELECTED == obj) {
        objSELECTED = nullptr;
        _GUI_Redraw(obj);
    }
}

u8 GUI_IsSelectable(guiObject_t* obj)
{
    return (obj->flags & OBJFLAG_SELECTABLE) ? 1 : 0;
}

// Leaves the selection as it is when no object in the list is selectable.
void GUI_Select1stSelectableObj()
{
    for (guiObject_t* obj = objHEAD; obj; obj = obj->next) {
        if (obj->flags & OBJFLAG_SELECTABLE) {
            GUI_SetSelected(obj);
            return;
        }
    }
}

// Looks first among the rows when orig is one, then in the drawing list behind orig, and at last
// from the start again. With a modal object the start is that object, so the page before it is not
// reached.
guiObject_t* GUI_GetNextSelectable(guiObject_t* orig)
{
    if (!objHEAD)
        return nullptr;
    guiObject_t* after;
    guiObject_t* in_list = step_in_scrollable(orig, 1, &after);
    if (in_list)
        return in_list;
    guiObject_t* modal = GUI_IsModal();
    guiObject_t* obj = after ? after->next : (modal ? modal : objHEAD);
    for (; obj; obj = obj->next) {
        if (!is_visible_selectable(obj))
            continue;
        // The list itself is not returned; it is asked for a row object instead, with null as
        // there is no row to start from.
        if (obj->Type == Scrollable)
            return GUI_ScrollableGetNextSelectable((guiScrollable_t*)obj, nullptr);
        return obj;
    }
    // Wraps round. With objects A, B and C, going on from C finds nothing behind it, so the second
    // call starts at A. That call has no starting object and cannot recurse again.
    return after ? GUI_GetNextSelectable(nullptr) : nullptr;
}

guiObject_t* GUI_GetPrevSelectable(guiObject_t* orig)
{
    if (!objHEAD)
        return nullptr;
    guiObject_t* at;
    guiObject_t* in_list = step_in_scrollable(orig, 0, &at);
    if (in_list)
        return in_list;
    guiObject_t* modal = GUI_IsModal();
    guiObject_t* last = nullptr;
    guiObject_t* obj = modal ? modal : objHEAD;
    // Keeps the last match before the starting point, since the links only lead forward. With no
    // starting point it runs to the end and gives the last object.
    for (; obj && obj != at; obj = obj->next) {
        if (is_visible_selectable(obj))
            last = obj;
    }
    // Nothing lies before the starting point, so take the last match behind it: with A, B and C,
    // going back from A gives C.
    if (!last && obj && obj == at) {
        for (obj = at->next; obj; obj = obj->next) {
            if (is_visible_selectable(obj))
                last = obj;
        }
    }
    // A lone selectable object is its own predecessor.
    if (!last)
        last = at;
    if (last && last->Type == Scrollable)
        return GUI_ScrollableGetPrevSelectable((guiScrollable_t*)last, nullptr);
    return last;
}

void GUI_SelectionNotify(void (*notify_cb)(guiObject_t* obj))
{
    select_notify = notify_cb;
}

u8 GUI_ObjectNeedsRedraw(guiObject_t* obj)
{
    return (obj->flags & OBJFLAG_DIRTY) ? 1 : 0;
}

void GUI_GetSize(guiObject_t* obj, int* width, int* height)
{
    *width = obj->box.width;
    *height = obj->box.height;
}

u8 GUI_IsEmpty()
{
    return objHEAD == nullptr;
}

void GUI_HandleButtons(u8 enable)
{
    if (enable)
        BUTTON_RegisterCallback(&button_action, BUTTON_NAV_MASK,
                                BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS | BUTTON_PRIORITY, handle_buttons,
                                nullptr);
    else
        BUTTON_UnregisterCallback(&button_action);
}

// Asks for all buttons, not just the navigation ones, while a dialog is open. GUI_CreateDialog
// switches it on and remove_dialog off.
void GUI_HandleModalButtons(u8 enable)
{
    if (enable)
        BUTTON_RegisterCallback(&button_modalaction, 0xffffffff,
                                BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS | BUTTON_PRIORITY,
                                handle_modalbuttons_zentor, nullptr);
    else
        BUTTON_UnregisterCallback(&button_modalaction);
}

void GUI_HandleInput(int source, int value)
{
    if (!objSELECTED || objSELECTED->Type != TextSelect)
        return;
    guiTextSelect_t* select = (guiTextSelect_t*)objSELECTED;
    if (select->InputValueCB) {
        select->InputValueCB(objSELECTED, source, value, select->cb_data);
        _GUI_Redraw(objSELECTED);
    }
}

void GUI_TouchRelease()
{
    // The release may remove the object, as Ok does with its dialog, so afterwards only the global
    // pointer is written and the record is left alone.
    guiObject_t* obj = objTOUCHED;
    if (obj && type_ops[obj->Type].touch)
        type_ops[obj->Type].touch(obj, PRESS_RELEASE);
    objTOUCHED = nullptr;
}

u8 GUI_CheckTouch(struct touch*, u8)
{
    return 0;
}

static void remove_dialog(guiObject_t* obj)
{
    GUI_HandleModalButtons(0);
    // The dialog's own buttons were appended after it, so they go here along with anything created
    // since. The dialog must still be linked at this point.
    while (obj->next)
        GUI_RemoveObj(obj->next);
    objDIALOG = nullptr;
}

static int is_visible_selectable(guiObject_t* obj)
{
    return (obj->flags & (OBJFLAG_SELECTABLE | OBJFLAG_HIDDEN)) == OBJFLAG_SELECTABLE;
}

static void unlink_object(guiObject_t** head, guiObject_t* obj)
{
    for (guiObject_t** link = head; *link; link = &(*link)->next) {
        if (*link == obj) {
            *link = obj->next;
            // A removed record must not lead back into the list.
            obj->next = nullptr;
            return;
        }
    }
}

static u8 is_button(u32 mask, int button)
{
    return (mask & CHAN_ButtonMask(button)) ? 1 : 0;
}

// Handles the navigation buttons. Events that find no use mostly return modal, so that with a
// modal object open they still count as used.
static unsigned handle_buttons(u32 button, unsigned flags, void*)
{
    u8 modal = GUI_IsModal() ? 1 : 0;
    if (is_button(button, BUT_LEFT) || is_button(button, BUT_RIGHT) || is_button(button, BUT_ENTER)) {
        if (objSELECTED)
            return obj_button(objSELECTED, button, flags) || modal;
        return modal;
    }
    if (flags & BUTTON_PRESS) {
        // An EXIT press with nothing selected is left to others unless something is modal. Other
        // presses reaching this point are claimed, and the action follows on the release or the
        // long press.
        if (!objSELECTED && is_button(button, BUT_EXIT))
            return modal;
        return 1;
    }
    if (is_button(button, BUT_DOWN) || is_button(button, BUT_UP)) {
        // With nothing selected, UP goes forward as well and so picks the first object, as DOWN
        // does.
        guiObject_t* obj = (is_button(button, BUT_DOWN) || !objSELECTED) ? GUI_GetNextSelectable(objSELECTED)
                                                                          : GUI_GetPrevSelectable(objSELECTED);
        if (obj && obj != objSELECTED)
            GUI_SetSelected(obj);
        return 1;
    }
    if (is_button(button, BUT_EXIT) && (flags & BUTTON_RELEASE) && objSELECTED) {
        if (objDIALOG) {
            DialogClose(objDIALOG, 0);
        } else {
            // GUI_SetSelected ignores null, so the selection is dropped and reported by hand. The
            // next EXIT finds nothing selected and is not used here.
            _GUI_Redraw(objSELECTED);
            objSELECTED = nullptr;
            if (select_notify)
                select_notify(nullptr);
        }
        return 1;
    }
    return (flags & BUTTON_RELEASE) ? modal : 0;
}

static unsigned handle_modalbuttons_zentor(u32 button, unsigned flags, void*)
{
    // Dialog buttons act on the press; the release that follows is claimed so that it does not act
    // a second time elsewhere.
    if (!(flags & (BUTTON_PRESS | BUTTON_LONGPRESS)))
        return 1;
    if (is_button(button, BUT_EXIT)) {
        objTOUCHED = objModalButton;
        GUI_TouchRelease();
        return 1;
    }
    if (is_button(button, BUT_ENTER)) {
        // The selected button wins, so ENTER confirms whichever of Ok and Cancel is selected.
        objTOUCHED = objSELECTED ? objSELECTED : objModalButton;
        GUI_TouchRelease();
        return 1;
    }
    return 0;
}

// Hands a navigation button event to the selected object.
static u8 obj_button(guiObject_t* obj, u32 button, unsigned flags)
{
    s8 press_type = (flags & BUTTON_RELEASE) ? PRESS_RELEASE : (flags & BUTTON_LONGPRESS) ? PRESS_LONG : PRESS_DOWN;
    const struct GuiTypeOps* ops = &type_ops[obj->Type];
    // A type with both routines gets its button events here through press; its touch is then
    // reached only by GUI_TouchRelease.
    if (ops->press)
        return ops->press(obj, button, press_type);
    if (!ops->touch || !is_button(button, BUT_ENTER))
        return 0;
    // Set before the call and kept until the release, so that removing the object in between can
    // clear it.
    objTOUCHED = obj;
    u8 consumed = ops->touch(obj, press_type);
    if (press_type == PRESS_RELEASE)
        objTOUCHED = nullptr;
    return consumed;
}

static u8 touch_label(guiObject_t* obj, s8 press_type)
{
    GUI_TouchLabel(obj, press_type);
    return 1;
}

static u8 touch_image(guiObject_t* obj, s8 press_type)
{
    GUI_TouchImage(obj, press_type);
    return 1;
}

// A selector touched in its middle (a modal button's release).
static u8 touch_textselect(guiObject_t* obj, s8 press_type)
{
    // The middle of the box: x 10 and width 60 give 40. The row is one below the top edge.
    return GUI_TouchTextSelect(obj, obj->box.x + obj->box.width / 2, obj->box.y + 1, press_type);
}

static u8 press_textselect(guiObject_t* obj, u32 button, s8 press_type)
{
    // In the u8 parameter PRESS_RELEASE, which is -1, arrives as 255.
    GUI_PressTextSelect(obj, button, (u8)press_type);
    return 1;
}

// Within the scrollable list that holds orig: the next (forward) or previous
// selectable row object. When there is none, or orig is in no list, *at is
// where the walk of the drawing list goes on from: orig, or its list.
static guiObject_t* step_in_scrollable(guiObject_t* orig, int forward, guiObject_t** at)
{
    *at = orig;
    // Objects outside lists are told apart by their flag, without a search for a parent.
    if (!orig || !(orig->flags & OBJFLAG_IN_SCROLLABLE))
        return nullptr;
    guiScrollable_t* list = GUI_FindScrollableParent(orig);
    if (!list)
        return nullptr;
    guiObject_t* obj =
        forward ? GUI_ScrollableGetNextSelectable(list, orig) : GUI_ScrollableGetPrevSelectable(list, orig);
    // The rows are used up, so the walk goes on from the list object, which is linked in the
    // drawing list while its rows are not.
    if (!obj)
        *at = (guiObject_t*)list;
    return obj;
}

// Removes obj from list; the redraw that follows is a full one once the list
// is empty.
static void remove_obj(guiObject_t** list, guiObject_t* obj)
{
    // Removing an object twice is harmless: the first time clears OBJFLAG_USED.
    if (!obj || !(obj->flags & OBJFLAG_USED))
        return;
    // Must run before the unlinking, because remove_dialog follows obj->next to find the dialog's
    // buttons.
    type_ops[obj->Type].remove(obj);
    if (objTOUCHED == obj)
        objTOUCHED = nullptr;
    if (objSELECTED == obj)
        objSELECTED = nullptr;
    if (objModalButton == obj)
        objModalButton = nullptr;
    obj->flags &= ~OBJFLAG_USED;
    unlink_object(list, obj);
    FullRedraw = *list ? REDRAW_IF_NOT_MODAL : REDRAW_EVERYTHING;
}
