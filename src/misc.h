// Shared utilities: CRC-32, UTF-8 decoding, bounded string copy and the shared
// scratch text, strict decimal parsing, the linear-feedback random generator,
// a file-existence test, waiting for ENTER, and the firmware's own formatted
// printer (the only way the firmware writes to the console).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "common.h"

#define TEMPSTRINGLENGTH 400
// Scratch text for building a label just before it is drawn; valid only until
// the next user.
extern char tempstring[TEMPSTRINGLENGTH];

#define LFSR_FEEDBACK 0x80200003u
#define LFSR_INTAP 31
#define RAND_SEED_INIT 0xB2C54A2Fu
// State of the default random sequence.
extern u32 rand_seed;

u32 Crc(const void* buffer, u32 size);
// Decodes one character; returns the position after it, or null for an
// invalid first byte (the caller must stop there).
const char* utf8_to_u32(const char* str, u32* ch);
size_t strlcpy(char* dst, const char* src, size_t bufsize);
void tempstring_cpy(const char* src);
// The decimal value of the whole string, else 0.
int exact_atoi(const char* str);
void update_lfsr(uint32_t* lfsr, uint8_t b);
u32 rand32_r(u32* seed, u8 update);
u32 rand32();
int fexists(const char* file);
// 1 for a file name from a data file that stays in the folder it is looked
// up in: no "/" or "\\" and no "..". Prints why not otherwise.
int plain_file_name(const char* name);
void wait_press();
void wait_release();

// ---- Formatted output --------------------------------------------------------
// Conversions: %d %u %x %X %c %s %%, an optional 0 flag and width, and an
// ignored l. No precision, no left alignment, no floating point.
typedef void (*putcf)(void* putp, char c);
// The buffer_len that means "no limit".
#define TFP_NO_LIMIT ((int)0x80000000u)

void tfp_format(void* putp, putcf putf, int buffer_len, const char* fmt, va_list va);
void tfp_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void tfp_fprintf(FILE* fh, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void tfp_sprintf(char* s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void tfp_snprintf(char* s, int len, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void tfp_vsnprintf(char* s, int len, const char* fmt, va_list va) __attribute__((format(printf, 3, 0)));
