// Fixed-width types and small helpers shared by every module of the firmware.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t u8;
typedef int8_t s8;
typedef uint16_t u16;
typedef int16_t s16;
typedef uint32_t u32;
typedef int32_t s32;
typedef uint64_t u64;
typedef int64_t s64;

#define NUM_ELEMS(x) (sizeof(x) / sizeof((x)[0]))

// Marks a text kept in a table and translated (_tr) where it is shown, so
// that tools/lang lists it with the texts written as _tr("...").
#define _tr_noop(str) (str)

// The 128 x 64 monochrome display.
#define LCD_WIDTH 128
#define LCD_HEIGHT 64
