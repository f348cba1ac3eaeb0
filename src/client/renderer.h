// The renderer module: its loading, the engine's copy of its table and the start of registration.
#pragma once

#include "interfaces/renderer_api.h"

#include <cstdint>
#include <vector>

// The table every caller uses. Never null: without a renderer each slot does nothing and gives 0.
extern rendererApi_t re;

// Loads "<cl_renderer>_x86.dll" through the platform's library search and fills re; falls back to the
// default renderer once. Every failure is fatal. Names with separators or ".." are refused.
void CL_LoadRenderer();
// Shuts the renderer down (destroyWindow 1 also destroys its window) and puts the harmless table back.
void CL_ShutdownRenderer(std::int32_t destroyWindow);
// Starts registration: fills cls.videoConfig and loads the console's shaders.
void CL_InitRenderer();
// Service slot 0: level 0 plain, 1 only with developer set, 2 as a warning; text cut to 4095 characters.
void CL_RendererPrint(std::int32_t level, const char* format, ...);
// What renderer slot 160 returns: the model system's object, or null.
void* CL_ModelSystemInterface();
// True when the loaded renderer filled that slot itself (0..160).
bool CL_RendererProvides(std::int32_t slot);
// Restores the table of harmless defaults.
void CL_ResetRendererTable();
// The table of harmless defaults: each slot does nothing and gives 0.
rendererApi_t CL_DefaultRendererTable();

// The services the client hands the renderer when it loads one.
rendererServices_t CL_RendererServices();
// The addresses of the functions among those services that only answer a constant for now (a seam not yet
// joined), so that the census of the program's tables can name the slots that still hold one.
std::vector<std::uintptr_t> CL_RendererConstantServices();

// What the renderer's services reach of the local server, which the client does not call itself; app fills
// it. The defaults answer as a client without a server: no game module, empty configstrings.
struct clServerLink_t {
    void* (*gameVm)();                                                            // the game module (a vm_t), or null
    void (*getConfigstring)(std::int32_t index, char* buffer, std::int32_t size); // "" when unset; size >= 1
    void (*setConfigstring)(std::int32_t index, const char* text);                // text null: empty
};
extern clServerLink_t clServerLink;

// The static scratch block lent to the renderer and the server game's model calls.
struct scratchBlock_t* CL_StaticScratchBlock();
