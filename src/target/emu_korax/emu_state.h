// The Korax emulator's state: the simulated controls, the display image and
// the drawing window of the frame buffer, shared by both front ends.
#pragma once

#include "buttons.h"
#include "common.h"
#include "inputs.h"

#define IMAGE_WIDTH 128
#define IMAGE_HEIGHT 64
#define IMAGE_SCALE 2
#define NUM_PANEL_CHANNELS 12

struct Gui {
    u16 xstart, xend, ystart, yend;
    u16 x, y;
    s8 dir;
    u32 buttons;             // the buttons held down now
    u32 scanned;             // what the last ScanButtons reported
    u16 taps[NUM_BUTTONS];   // presses of each button no scan has seen yet
    u32 down_ms[NUM_BUTTONS]; // when each button last went down
    int throttle, rudder, elevator, aileron;
    int aux2, aux3, aux4, aux5, aux6, aux7;
    int rud_dr, ail_dr, ele_dr, dr, gear, mix, fmod, hold, trn;
    u8 powerdown;
    u8 mouse;
    u16 mousex, mousey;
    void* raw[NUM_TX_INPUTS];
    void* final[NUM_PANEL_CHANNELS];
    u32 last_redraw;
    u8 image[IMAGE_WIDTH * IMAGE_HEIGHT * 3];
    u8 scaled_img[IMAGE_WIDTH * IMAGE_SCALE * IMAGE_HEIGHT * IMAGE_SCALE * 3];
    u8 init;
};

extern struct Gui gui;

// Keyboard: the window's key-down and key-up, by event text and host key code.
// The key codes of the arrows, Enter and Escape are the window toolkit's.
enum {
    EMU_KEY_LEFT = 0xff51,
    EMU_KEY_UP = 0xff52,
    EMU_KEY_RIGHT = 0xff53,
    EMU_KEY_DOWN = 0xff54,
    EMU_KEY_ENTER = 13, // found by the key's text, a carriage return
    EMU_KEY_ESCAPE = 0xff1b,
};
void EMU_KeyDown(const char* text, int key, int shift);
// A button (bit number) goes down or up. Each press is latched until a scan
// has reported it, so a tap shorter than the time between two scans counts.
void EMU_ButtonDown(int button);
void EMU_ButtonUp(int button);
// 1 while a scan has not yet reported every press and release: the main loop
// must then keep scanning at its full rate instead of sleeping.
int EMU_ButtonsPending();
void EMU_KeyUp(const char* text, int key, int shift);
// A mouse press or drag at (x, y) in the display box (pressed 1), or the
// release (pressed 0): the calibrated touch coordinates.
void EMU_Touch(int x, int y, int pressed);
void set_stick_positions();
// The close question's answers.
enum {
    EMU_CLOSE_SAVE = 0, // save what changed and exit
    EMU_CLOSE_EXIT = 1, // exit without saving
    EMU_CLOSE_BACK = 2, // go back to the transmitter
};
// Acts on the close question's answer. Returns (the window stays) for
// EMU_CLOSE_BACK, and for EMU_CLOSE_SAVE when a save failed: the transmitter
// then shows the warning, and nothing is lost unseen.
void EMU_Close(int choice);
