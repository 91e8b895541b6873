// Pictures of the display image for screenshots: PNG through libpng with the
// window's colours, or plain PBM text for small reference pictures in tests.
#include <png.h>

#include <cstdio>

#include "target/common/emu/emu.h"
#include "target/emu_korax/emu_state.h"

// Both writers walk the shared gui.image from the top row down, three bytes a pixel with no gap
// between rows, and return 1 only if the file was written and closed without error. A failure
// after opening leaves a partial file behind.
static const int BYTES_PER_PIXEL = 3;

int EMU_SavePng(const char* path)
{
    FILE* fh = fopen(path, "wb");
    if (!fh)
        return 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // With no error handlers given, libpng reports a later write error by jumping back here, so
    // this branch cleans up for both cases. A null png leaves info null, which skips setjmp.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        fclose(fh);
        return 0;
    }
    png_init_io(png, fh);
    png_set_IHDR(png, info, IMAGE_WIDTH, IMAGE_HEIGHT, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < IMAGE_HEIGHT; y++)
        png_write_row(png, &gui.image[y * IMAGE_WIDTH * BYTES_PER_PIXEL]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    int ok = fflush(fh) == 0 && !ferror(fh);
    // fclose comes first so that the file is closed even when ok is 0.
    return fclose(fh) == 0 && ok;
}

int EMU_SavePbm(const char* path)
{
    FILE* fh = fopen(path, "w");
    if (!fh)
        return 0;
    fprintf(fh, "P1\n%d %d\n", IMAGE_WIDTH, IMAGE_HEIGHT);
    for (int y = 0; y < IMAGE_HEIGHT; y++) {
        char row[IMAGE_WIDTH + 2];
        // Only a pixel's first byte counts: nonzero gives '1', which is black in PBM.
        for (int x = 0; x < IMAGE_WIDTH; x++)
            row[x] = gui.image[(y * IMAGE_WIDTH + x) * BYTES_PER_PIXEL] ? '1' : '0';
        row[IMAGE_WIDTH] = '\n';
        row[IMAGE_WIDTH + 1] = 0;
        fputs(row, fh);
    }
    int ok = fflush(fh) == 0 && !ferror(fh);
    return fclose(fh) == 0 && ok;
}
