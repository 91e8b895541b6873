// Model files: the current model loaded from and saved to models/modelN.ini,
// the empty model, templates, main-page layouts and model icons.
#pragma once

#include <cstdio>

#include "common.h"
// The file format and its source, icon and type names.
#include "config/model_ini.h"
#include "model.h"

#define MODEL_PATH_LEN 32

u8 CONFIG_GetCurrentModel();
// Loads model n (0: the empty model models/default.ini) into Model; 1.
u8 CONFIG_ReadModel(u8 model_num);
// Writes Model as model n, whole or not at all; 1 on success.
u8 CONFIG_WriteModel(u8 model_num);
// Saves the current model if it changed since it was loaded or saved; 1
// unless a save was needed and failed.
u8 CONFIG_SaveModelIfNeeded();
u8 CONFIG_IsModelChanged();
// The empty model under the current model number, named after it.
void CONFIG_ResetModel();
// Applies template/filename over the current model; 1 on success.
u8 CONFIG_ReadTemplate(const char* filename);
// Replaces the layout elements and quick pages with those of filename; 1 on success.
u8 CONFIG_ReadLayout(const char* filename);

const char* CONFIG_GetIcon(enum ModelType type);
const char* CONFIG_GetCurrentIcon();

// The handler for the layout lines of model and layout files.
int CONFIG_LayoutLine(void* user, const char* section, const char* name, const char* value);
// Writes the layout lines of the section "gui-128x64".
void CONFIG_WriteLayout(FILE* fh, const struct Model* m);
