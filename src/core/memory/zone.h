// Zone memory: every dynamic block of the program, tagged and guarded; the hunk is zone memory under two tags.
#pragma once

#include <cstddef>
#include <cstdint>

enum memoryTag_t : std::int8_t {
    TAG_ALL = 0, // argument only: every tag
    TAG_BOTLIB,
    TAG_CLIENTS,
    TAG_BOTGAME,
    TAG_DOWNLOAD,
    TAG_GENERAL,
    TAG_CLIPBOARD,
    TAG_SND_MP3STREAMHDR,
    TAG_SND_DYNAMICMUSIC,
    TAG_BSP_DISKIMAGE,
    TAG_VM,
    TAG_SPECIAL_MEM_TEST,
    TAG_HUNK_MARK1,
    TAG_HUNK_MARK2,
    TAG_EVENT,
    TAG_FILESYS,
    TAG_VESSK2,
    TAG_VESSK2_GORE,
    TAG_LISTFILES,
    TAG_AMBIENTSET,
    TAG_STATIC, // never freed
    TAG_SMALL,
    TAG_MODEL_MD3,
    TAG_MODEL_VKM,
    TAG_MODEL_VKA,
    TAG_TIRNAS,
    TAG_TIRNAS2,
    TAG_TIRNAS3,
    TAG_TIRNAS4,
    TAG_TIRNAS5,
    TAG_SHADERTEXT,
    TAG_SND_RAWDATA,
    TAG_TEMP_WORKSPACE,
    TAG_TEMP_PNG,
    TAG_TEXTPOOL,
    TAG_IMAGE_T,
    TAG_INFLATE,
    TAG_DEFLATE,
    TAG_BSP,
    TAG_GRIDMESH,
    TAG_POINTCACHE,
    TAG_TERRAIN,
    TAG_R_TERRAIN,
    TAG_RESAMPLE,
    TAG_CM_TERRAIN,
    TAG_CM_TERRAIN_TEMP,
    TAG_TEMP_IMAGE,
    TAG_VM_ALLOCATED,
    TAG_TEMP_HUNKALLOC,
    TAG_AVI,
    TAG_COUNT // no tag
};

// A new block of size bytes (0 gives a shared empty block); never null. Alignment is accepted, data is
// 16-aligned.
void* Z_Malloc(std::int32_t size, memoryTag_t tag, bool zeroed = false, std::int32_t alignment = 4);
// Frees a block; null and TAG_STATIC blocks are ignored.
void Z_Free(void* block);
// The data size of a block in bytes; 0 for TAG_STATIC.
std::int32_t Z_Size(void* block);
// Bytes currently held under a tag.
std::int32_t Z_TagBytes(memoryTag_t tag);
// Frees every block of a tag (every tag for TAG_ALL); TAG_STATIC blocks stay.
void Z_ReleaseTag(memoryTag_t tag);
// A TAG_SMALL copy of the text; "" and "0".."9" give shared static copies.
char* Z_DupString(const char* text);

// A zeroed block of level memory under the current hunk tag.
void* Hunk_Grab(std::int32_t size);
// A temporary level block (TAG_TEMP_HUNKALLOC), not zeroed.
void* Hunk_GrabTemp(std::int32_t size);

// Frees every zone block at exit, saying how many remained.
void Z_ShutdownZone();
// Frees both hunk tags.
void Z_ReleaseHunkTags();
