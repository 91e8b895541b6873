// Shared between the framework and the widget files only: the framework's
// state and the per-widget routines it calls by object type.
#pragma once

#include "gui/gui.h"

extern guiObject_t* objHEAD;
extern guiObject_t* objSELECTED;
extern guiObject_t* objTOUCHED;
extern guiObject_t* objDIALOG;
extern guiObject_t* objModalButton;
extern u8 FullRedraw;

// Appends a zero-filled, filled-in record to the list new objects go to.
void connect_object(guiObject_t* obj, u16 x, u16 y, u16 width, u16 height, enum GUIType type);
// Makes list the one new objects go to (the drawing list is &objHEAD); the
// previous one.
guiObject_t** GUI_AppendTo(guiObject_t** list);
// Selects without telling select_notify (dialogs and lists do this).
void GUI_SelectQuietly(guiObject_t* obj);
// Removes every object of the list *head (a scrollable's rows).
void GUI_RemoveList(guiObject_t** head);
// Refreshes what changed in the list starting at `start`.
void GUI_RefreshList(guiObject_t* start);
// Draws every visible object of the list starting at `head`.
void GUI_DrawList(guiObject_t* head);

// The widgets' own routines.
void GUI_DrawLabel(guiObject_t* obj);
void GUI_TouchLabel(guiObject_t* obj, s8 press_type);
void GUI_DrawButton(guiObject_t* obj);
u8 GUI_TouchButton(guiObject_t* obj, s8 press_type);
void GUI_DrawTextSelect(guiObject_t* obj);
u8 GUI_TouchTextSelect(guiObject_t* obj, u16 x, u16 y, s8 press_type);
void GUI_DrawBarGraph(guiObject_t* obj);
void GUI_DrawXYGraph(guiObject_t* obj);
void GUI_DrawRect(guiObject_t* obj);
void GUI_DrawImage(guiObject_t* obj);
void GUI_TouchImage(guiObject_t* obj, s8 press_type);
void GUI_DrawScrollable(guiObject_t* obj);
void GUI_RemoveScrollableObjs(guiObject_t* obj);
void GUI_DrawScrollbar(guiObject_t* obj);
void GUI_RemoveScrollbar(guiObject_t* obj);
void GUI_DrawDialog(guiObject_t* obj);
void GUI_DrawKeyboard(guiObject_t* obj);
void GUI_RemoveKeyboard(guiObject_t* obj);
