// The model file format: reading a model or template file into a Model record
// and writing a Model record as a model file, with the names the files use for
// sources, icons and model types.
#pragma once

#include <cstdio>

#include "common.h"
#include "model.h"

// The result of a file whose every line was read but a mixer line had to be
// dropped at its end (it named no destination).
#define MODEL_LINE_DROPPED 0x7fffffff

// Reads the file at path over m (the defaults are set before, by the caller).
// *auto_map is set when the file asks for its channels to be moved into the
// protocol's order. The INI reader's result (0, -1 for no file, or the first
// bad line), or MODEL_LINE_DROPPED.
int CONFIG_ParseModelFile(const char* path, struct Model* m, u8* auto_map);
// Writes m in the model file's form; values equal to ModelDefaults are left out.
void CONFIG_WriteModelFile(FILE* fh, const struct Model* m);

void CONFIG_ParseIconName(char* name, const char* value);
enum ModelType CONFIG_ParseModelType(const char* value);

// Reads a source name of a model file ("!" inverts; stick names and switch
// aliases are accepted); 1 when it names one.
int CONFIG_ParseSource(const char* value, u8* src);
