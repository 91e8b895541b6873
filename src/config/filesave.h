// Saving a file whole or not at all: the text is written to a temporary file
// beside the target, which replaces the target only once every byte is out.
#pragma once

#include <cstdio>

#define SAVE_PATH_LEN 64

struct SaveFile {
    FILE* fh;
    char path[SAVE_PATH_LEN];
    char tmp[SAVE_PATH_LEN];
};

// Opens the temporary file for `path`; null if it cannot be created.
FILE* CONFIG_SaveBegin(struct SaveFile* sf, const char* path);
// Flushes the temporary file to the storage, closes it, renames it over the
// target and flushes the directory, so that after a crash or power cut either
// the old or the new file is there whole. On any failure the target is left as
// it was, the temporary file is removed and a message printed. 1 on success.
int CONFIG_SaveCommit(struct SaveFile* sf);
// The file of the last save that failed, for the warning on the screen.
const char* CONFIG_SaveFailedPath();
// Start-up: removes the temporary files an interrupted save left in `dir`
// ("" for the top directory), with a console line each.
void CONFIG_RemoveLeftovers(const char* dir);

// Writes path whole or not at all: write(fh, data) fills it with translation
// switched off, so the file holds English names. cant_open is the message
// (given the path) for a temporary file that cannot be created. 1 on success.
int CONFIG_SaveFile(const char* path, const char* cant_open, void (*write)(FILE* fh, const void* data),
                    const void* data);

// Test hook: the next `count` saves fail at their last step, as a full disk
// would, so callers can be checked to keep the old file.
void CONFIG_SaveFailNext(int count);
