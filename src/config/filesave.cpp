// Whole-or-nothing file saving for the settings and model files. Owns only
// the test hook's count of saves to fail.
#include "config/filesave.h"

#include <strings.h>

#include <cstring>

#include "config/language.h"
#include "hal.h"
#include "misc.h"

static const char TMP_EXT[] = ".tmp";
// Directory listings give names of at most this many characters (8.3).
static const size_t LISTED_NAME_LEN = 12;

static int fail_next;
static char failed_path[SAVE_PATH_LEN];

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
    if (strlcpy(sf->path, path, sizeof(sf->path)) < sizeof(sf->path) && temp_name(sf->tmp, path))
        sf->fh = FS_Open(sf->tmp, "w");
    if (!sf->fh)
        strlcpy(failed_path, path, sizeof(failed_path));
    return sf->fh;
}

int CONFIG_SaveCommit(struct SaveFile* sf)
{
    if (!sf->fh)
        return 0;
    int ok = !ferror(sf->fh) && FS_SyncFile(sf->fh);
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
        strlcpy(failed_path, sf->path, sizeof(failed_path));
        return 0;
    }
    // The rename is on the storage only once the directory is.
    char dir[SAVE_PATH_LEN];
    strlcpy(dir, sf->path, sizeof(dir));
    char* slash = strrchr(dir, '/');
    if (slash)
        *slash = 0;
    else
        strlcpy(dir, ".", sizeof(dir));
    FS_SyncDir(dir);
    return 1;
}

const char* CONFIG_SaveFailedPath()
{
    return failed_path;
}

void CONFIG_RemoveLeftovers(const char* dir)
{
    if (!FS_OpenDir(dir[0] ? dir : "."))
        return;
    char name[LISTED_NAME_LEN + 1];
    char path[SAVE_PATH_LEN];
    while (FS_ReadDir(name)) {
        size_t len = strlen(name);
        if (len <= sizeof(TMP_EXT) - 1 ||
            strcasecmp(name + len - (sizeof(TMP_EXT) - 1), TMP_EXT) != 0)
            continue;
        tfp_snprintf(path, sizeof(path), dir[0] ? "%s/%s" : "%s%s", dir, name);
        if (remove(path) == 0)
            tfp_printf("Removed %s, left by an interrupted save\n", path);
    }
    FS_CloseDir();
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
