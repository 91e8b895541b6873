// Translations of every text shown to the user, loaded from the language files
// in the directory "language".
#pragma once

#include "common.h"

#define LANG_MAX_STRINGS 450
#define LANG_STRINGS_SIZE 8192
#define LANG_MAX_LINE 300
// Room for a language file's name as the directory listing gives it.
#define LANG_FILE_NAME 13

// The translation of an English text, or the text itself.
const char* _tr(const char* str);
// Loads language file number idx (0: the built-in English texts).
void CONFIG_ReadLang(u8 idx);
// The language files are the files in "language" whose names begin with
// "lang", numbered from 1 in the order of their names (ignoring case), so a
// number means the same file whatever order the directory lists them in.
// Writes the name of number idx into name (LANG_FILE_NAME bytes); 0 when there
// is no such file.
int CONFIG_LanguageFile(u8 idx, char* name);
// How many there are (at most 255).
unsigned CONFIG_CountLanguages();
// 0 switches translation off (file writers use this, so files hold English
// names); any other value switches it back to its state before.
void CONFIG_EnableLanguage(int state);
// The hashes (sorted) of every text the firmware translates, made by tools/lang
// from the sources at build time; a language file's entry for any other text
// is left out. CONFIG_SetKnownTexts replaces the list (null: take any text).
extern const u16 LANG_TextHashes[];
extern const unsigned LANG_NumTextHashes;
void CONFIG_SetKnownTexts(const u16* hashes, unsigned count);
// Translation off for the span of one file parse: the result of Suspend goes to
// Resume. Unlike CONFIG_EnableLanguage these nest.
u16 CONFIG_SuspendLanguage();
void CONFIG_ResumeLanguage(u16 saved);

// Cuts a line at its first CR or LF and turns the escapes \n and \t into
// newline and tab; returns the new length.
unsigned fix_crlf(char* str);
// FNV-1 of the text folded to 16 bits.
u16 fnv_16_str(const char* str);
