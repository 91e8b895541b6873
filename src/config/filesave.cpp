// Whole-or-nothing file saving for the settings and model files. Owns only
// the test hook's count of saves to fail.
#include "config/filesave.h"

#include <cstring>

#include "config/language.h"
#include "misc.h"

static const char TMP_EXT[] = ".tmp";

static int fail_next;

static int temp_name(char* tmp, const char* path);

int CONFIG_SaveFile(const char* path, const char* cant_open, void (*write)(FILE* fh, const void* data),
                    const void* data)
{
    struct SaveFile sf;
    FILE* fh = CONFIG_SaveBegin(&sf, path);
    if (!fh) {
        tfp_printf(cant_open, path);
        return 0;
    }
    CONFIG_EnableLanguage(0);
    write(fh, data);
    CONFIG_EnableLanguage(1);
    return CONFIG_SaveCommit(&sf);
}

FILE* CONFIG_SaveBegin(struct SaveFile* sf, const char* path)
{
    sf->fh = nullptr;
    if (strlcpy(sf->path, path, sizeof(sf->path)) >= sizeof(sf->path))
        return nullptr;
    if (!temp_name(sf->tmp, path))
        return nullptr;
    sf->fh = fopen(sf->tmp, "w");
    return sf->fh;
}

int CONFIG_SaveCommit(struct SaveFile* sf)
{
    if (!sf->fh)
        return 0;
    int ok = fflush(sf->fh) == 0 && !ferror(sf->fh);
    if (fclose(sf->fh) != 0)
        ok = 0;
    sf->fh = nullptr;
    if (fail_next > 0) {
        fail_next--;
        ok = 0;
    }
    if (ok && rename(sf->tmp, sf->path) != 0)
        ok = 0;
    if (!ok) {
        remove(sf->tmp);
        tfp_printf("Couldn't save %s: the previous file is kept\n", sf->path);
    }
    return ok;
}

void CONFIG_SaveFailNext(int count)
{
    fail_next = count;
}

// The target's name with its extension replaced by ".tmp", in the same
// directory, so the rename stays on one file system and a left-over file
// never looks like a model or settings file.
static int temp_name(char* tmp, const char* path)
{
    const char* slash = strrchr(path, '/');
    const char* dot = strrchr(path, '.');
    size_t stem = (dot && (!slash || dot > slash)) ? (size_t)(dot - path) : strlen(path);
    if (stem + sizeof(TMP_EXT) > SAVE_PATH_LEN)
        return 0;
    memcpy(tmp, path, stem);
    memcpy(tmp + stem, TMP_EXT, sizeof(TMP_EXT));
    return 1;
}
