// The transmitter's file system: the host directory filesystem/korax, made the
// working directory at mount; one directory listing open at a time.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    // Closing first keeps a listing that is still open from leaking its handle; if opendir fails,
    // dir is null and FS_ReadDir returns 0.
    FS_CloseDir();
    dir = opendir(path);
    return dir != nullptr;
}

// The caller's buffer needs 13 bytes: a name is cut to 12 characters, so "longfilename.txt" comes
// back as "longfilename".
int FS_ReadDir(char* path)
{
    if (!dir)
        return 0;
    struct dirent* ent;
    while ((ent = readdir(dir))) {
        if (strcmp(ent->d_name, ".") == 0 || strcmp(ent->d_name, "..") == 0)
            continue;
        strncpy(path, ent->d_name, 12);
        // strncpy adds no terminator when the name has 12 or more characters.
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

// Cutting the file to nothing and growing it back leaves the same length, reading as zero bytes.
// Flushing first puts buffered writes into the measured length.
void fempty(FILE* fh)
{
    fflush(fh);
    int fd = fileno(fh);
    off_t len = lseek(fd, 0, SEEK_END);
    if (ftruncate(fd, 0) == 0 && len > 0 && ftruncate(fd, len) != 0)
        tfp_printf("fempty: could not restore the file's length\n");
    fseek(fh, 0, SEEK_SET);
}

FILE* FS_Open(const char* path, const char* mode)
{
    int flags = O_RDONLY;
    if (mode[0] == 'w')
        flags = O_WRONLY | O_CREAT | O_TRUNC;
    else if (mode[0] == 'a')
        flags = O_WRONLY | O_CREAT | O_APPEND;
    // Only the access mode is replaced, so "w+" still creates and truncates.
    if (strchr(mode, '+'))
        flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
    // Non-blocking only while opening: a FIFO would otherwise wait for its
    // other end.
    int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        tfp_printf("Not a regular file: %s\n", path);
        errno = EINVAL;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* fh = fdopen(fd, mode);
    // A failed fdopen leaves the descriptor with the caller.
    if (!fh)
        close(fd);
    return fh;
}

// fflush hands the stream's buffer to the kernel, then fsync pushes it to storage, retried when a
// signal interrupts it.
int FS_SyncFile(FILE* fh)
{
    if (fflush(fh) != 0)
        return 0;
    while (fsync(fileno(fh)) != 0)
        if (errno != EINTR)
            return 0;
    return 1;
}

int FS_SyncDir(const char* path)
{
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int ok;
    while (!(ok = fsync(fd) == 0) && errno == EINTR) {
    }
    close(fd);
    return ok;
}
