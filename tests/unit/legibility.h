// The legibility check: draws objects one at a time with the drawing trace on
// and reports, from what the drawing layer says it drew, every character whose
// ink touches or crosses a frame of its own object, every inverted character
// whose ink leaves its filled box or lies on the box's edge, and a selected
// object that reaches outside the display.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gui/_gui.h"
#include "gui/gui.h"
#include "hal.h"
#include "screen/lcd.h"

namespace legibility {

using Pixel = std::pair<int, int>;

struct Rect {
    int x, y, w, h;
    bool Inside(int px, int py) const { return px > x && px < x + w - 1 && py > y && py < y + h - 1; }
    bool Covers(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

struct Glyph {
    Rect cell;
    u16 color;
    std::vector<Pixel> ink;
};

// What one object drew, in the order the drawing layer reported it.
struct Drawing {
    std::set<Pixel> frame;   // lit outline and line pixels
    std::vector<Rect> boxes; // outlined boxes
    std::set<Pixel> filled;  // pixels lit by fills (later clears take them back)
    std::vector<Glyph> glyphs;
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -(1 << 20), y1 = -(1 << 20); // everything lit

    void Extend(int x, int y, int w, int h)
    {
        if (w <= 0 || h <= 0)
            return;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x + w - 1);
        y1 = std::max(y1, y + h - 1);
    }
};

inline Drawing* current;

inline void Record(enum LcdTraceKind kind, int x, int y, int w, int h, u16 color)
{
    Drawing& d = *current;
    switch (kind) {
    case LCD_TRACE_FILL:
        // Only the visible part matters for what a fill does to the text.
        for (int r = std::max(y, 0); r < std::min(y + h, (int)LCD_HEIGHT); r++)
            for (int c = std::max(x, 0); c < std::min(x + w, (int)LCD_WIDTH); c++) {
                if (color)
                    d.filled.insert({c, r});
                else
                    d.filled.erase({c, r});
            }
        if (color)
            d.Extend(x, y, w, h);
        break;
    case LCD_TRACE_FRAME:
        if (color)
            d.boxes.push_back({x, y, w, h});
        break;
    case LCD_TRACE_OUTLINE:
    case LCD_TRACE_LINE:
        if (color) {
            for (int r = y; r < y + h; r++)
                for (int c = x; c < x + w; c++)
                    d.frame.insert({c, r});
            d.Extend(x, y, w, h);
        }
        break;
    case LCD_TRACE_GLYPH:
        d.glyphs.push_back({{x, y, w, h}, color, {}});
        break;
    case LCD_TRACE_INK:
        if (!d.glyphs.empty())
            d.glyphs.back().ink.push_back({x, y});
        d.Extend(x, y, 1, 1);
        break;
    case LCD_TRACE_PICTURE:
        d.Extend(x, y, w, h);
        break;
    }
}

inline Drawing Draw(guiObject_t* obj)
{
    Drawing d;
    current = &d;
    LCD_SetTrace(Record);
    GUI_DrawObject(obj);
    LCD_SetTrace(nullptr);
    current = nullptr;
    return d;
}

inline bool EdgeOfFill(const std::set<Pixel>& filled, int x, int y)
{
    static const int step[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& s : step)
        if (!filled.count({x + s[0], y + s[1]}))
            return true;
    return false;
}

// The faults of one drawing, one line each ("" when there are none).
inline std::string Faults(const Drawing& d)
{
    std::ostringstream out;
    for (const Glyph& g : d.glyphs) {
        std::string why;
        for (const Pixel& p : g.ink) {
            if (d.frame.count(p)) {
                why = "touches a frame";
                break;
            }
            // Unlit ink shows only against the object's own lit fill.
            if (g.color == 0 && (!d.filled.count(p) || EdgeOfFill(d.filled, p.first, p.second))) {
                why = "leaves its filled box or lies on its edge";
                break;
            }
        }
        for (const Rect& b : d.boxes) {
            if (!why.empty())
                break;
            bool in = false, out = false;
            for (const Pixel& p : g.ink) {
                in |= b.Inside(p.first, p.second);
                out |= !b.Covers(p.first, p.second);
            }
            if (in && out)
                why = "crosses a frame";
        }
        if (!why.empty())
            out << "character at (" << g.cell.x << ", " << g.cell.y << ") " << why << "\n";
    }
    return out.str();
}

inline std::string Describe(guiObject_t* obj)
{
    std::ostringstream o;
    o << "object type " << obj->Type << " at (" << obj->box.x << ", " << obj->box.y << ") size " << obj->box.width
      << " x " << obj->box.height;
    return o.str();
}

// Checks every shown object of the list from `start` (rows of scrollable
// lists included). Returns the faults found, one line each.
inline std::string CheckList(guiObject_t* start)
{
    std::string faults;
    for (guiObject_t* obj = start; obj; obj = obj->next) {
        if (obj->flags & OBJFLAG_HIDDEN)
            continue;
        if (obj->Type == Scrollable) {
            faults += CheckList(((guiScrollable_t*)obj)->head);
            continue;
        }
        Drawing d = Draw(obj);
        std::string f = Faults(d);
        if (obj == objSELECTED) {
            const struct guiBox& b = obj->box;
            if (b.x + b.width > LCD_WIDTH || b.y + b.height > LCD_HEIGHT || d.x0 < 0 || d.y0 < 0 ||
                d.x1 >= LCD_WIDTH || d.y1 >= LCD_HEIGHT)
                f += "selected, but not wholly on the display\n";
        }
        if (!f.empty())
            faults += Describe(obj) + ":\n" + f;
    }
    return faults;
}

// The whole screen as it stands: from the modal object on when there is one,
// since nothing behind it is shown. The screen is redrawn afterwards.
inline std::string CheckScreen()
{
    guiObject_t* modal = GUI_IsModal();
    std::string faults = CheckList(modal ? modal : objHEAD);
    GUI_DrawScreen();
    return faults;
}

}  // namespace legibility
