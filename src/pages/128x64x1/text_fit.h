// Shortening a text to the width of the box it is shown in: the last
// characters give way to "..". No state.
#pragma once

#include <cstddef>

#include "common.h"

// Copies text into buf (size bytes), shortened until it is at most
// `width` pixels wide in the given font; returns buf.
const char* TEXTFIT_Shorten(char* buf, size_t size, const char* text, u16 width, u8 font);
