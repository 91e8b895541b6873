// The transmitter's file system: the host directory filesystem/korax, made the
// working directory at mount; one directory listing open at a time.
#include <dirent.h>
#include <unistd.h>

#include <cstring>

#include "hal.h"
#include "misc.h"

static DIR* dir;

int FS_Mount(void*, const char*)
{
    const char* path = "filesystem/korax";
    tfp_printf("Changing directory to: '%s'\n", path);
    return chdir(path) == 0;
}

int FS_OpenDir(const char* path)
{
    FS_CloseDir();
    dir = opendir(path);
    return dir != nullptr;
}

int FS_ReadDir(char* path)
{
    if (!dir)
        return 0;
    struct dirent* ent;
    while ((ent = readdir(dir))) {
        if (strcmp(ent->d_name, ".") == 0 || strcmp(ent->d_name, "..") == 0)
            continue;
        strncpy(path, ent->d_name, 12);
        path[12] = 0;
        return 1;
    }
    return 0;
}

void FS_CloseDir()
{
    if (dir)
        closedir(dir);
    dir = nullptr;
}

void fempty(FILE* fh)
{
    fflush(fh);
    int fd = fileno(fh);
    off_t len = lseek(fd, 0, SEEK_END);
    if (ftruncate(fd, 0) == 0 && len > 0 && ftruncate(fd, len) != 0)
        tfp_printf("fempty: could not restore the file's length\n");
    fseek(fh, 0, SEEK_SET);
}
