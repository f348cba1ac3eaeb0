/*
 * Lends precompiler sources to callers as small integers. BotLibSourceLoad puts an opened source
 * into a table slot and returns its index, the read and position calls look it up through
 * sourceOf, and BotLibSourceFree empties the slot for reuse. Loading global defines borrows a slot
 * in the same way for the length of the call.
 */
#include "botlib/script/script_sources.h"

#include <cstdio>
#include <cstring>

#include "botlib/botlib_local.h"
#include "botlib/script/precomp.h"

namespace {

constexpr std::int32_t kMaxSourceHandles = 64; // handles 1..63

precomp_source_t* sourceHandles[kMaxSourceHandles];

// Maps 0, negative, too large and unused handles alike to null, so callers need a single test.
precomp_source_t* sourceOf(std::int32_t handle) {
    return handle >= 1 && handle < kMaxSourceHandles ? sourceHandles[handle] : nullptr;
}

} // namespace

std::int32_t BotLibGlobalDefineAdd(const char*) {
    return 1;
}

std::int32_t BotLibSourceLoad(const char* filename) {
    if (filename == nullptr) {
        return 0;
    }
    // Slot 0 is never used, which leaves 0 free to mean failure. A freed number is given out
    // again, so a handle must not be kept after BotLibSourceFree.
    std::int32_t handle = 1;
    while (handle < kMaxSourceHandles && sourceHandles[handle] != nullptr) {
        ++handle;
    }
    if (handle >= kMaxSourceHandles) {
        return 0;
    }
    Precomp_SetBaseFolder("");
    precomp_source_t* source = Precomp_LoadSourceFile(filename);
    if (source == nullptr) {
        return 0;
    }
    sourceHandles[handle] = source;
    return handle;
}

std::int32_t BotLibSourceFree(std::int32_t handle) {
    precomp_source_t* source = sourceOf(handle);
    if (source == nullptr) {
        return 0;
    }
    Precomp_FreeSource(source);
    sourceHandles[handle] = nullptr;
    return 1;
}

std::int32_t BotLibSourceReadToken(std::int32_t handle, botlib_script_token_t* out) {
    precomp_source_t* source = sourceOf(handle);
    if (source == nullptr || out == nullptr) {
        return 0;
    }
    lexer_token_t token;
    const std::int32_t result = Precomp_ReadToken(source, &token);
    out->type = token.type;
    out->subtype = token.subtype;
    out->intvalue = static_cast<std::int32_t>(token.intvalue);
    out->floatvalue = static_cast<float>(token.floatvalue);
    std::memcpy(out->text, token.text, sizeof(out->text));
    // The copy takes a fixed number of bytes and may cut a long token, so the terminator is set by
    // hand before the quotes are stripped.
    out->text[sizeof(out->text) - 1] = '\0';
    if (out->type == LEXTOKEN_STRING) {
        Lexer_StripDoubleQuotes(out->text);
    }
    return result;
}

std::int32_t BotLibSourceFileLine(std::int32_t handle, char* filename, std::int32_t* line) {
    const precomp_source_t* source = sourceOf(handle);
    if (source == nullptr) {
        return 0;
    }
    if (filename != nullptr) {
        // Modules pass a 64-byte buffer: 63 characters and the terminator.
        std::snprintf(filename, 64, "%s", Precomp_SourceFileName(source));
    }
    if (line != nullptr) {
        *line = Precomp_CurrentLine(source);
    }
    return 1;
}

std::int32_t BotLibGlobalDefinesLoad(const char* filename) {
    const std::int32_t handle = BotLibSourceLoad(filename);
    if (handle == 0) {
        return 0;
    }
    // The mode is on only around this loop. Reading is what records the defines; the tokens
    // themselves are dropped.
    Precomp_SetGlobalMode(true);
    lexer_token_t token;
    while (Precomp_ReadToken(sourceHandles[handle], &token) != 0) {
    }
    Precomp_SetGlobalMode(false);
    BotLibSourceFree(handle);
    return 1;
}

std::int32_t BotLibGlobalDefinesClear() {
    Precomp_ClearGlobalDefines();
    return 0;
}

// Reports without closing; the handles stay valid.
void Precomp_CheckOpenSources() {
    for (std::int32_t handle = 1; handle < kMaxSourceHandles; ++handle) {
        if (sourceHandles[handle] != nullptr) {
            BotLib_Print(BLPRINT_ERROR, "file %s still open in precompiler\n",
                         Precomp_CurrentScriptName(sourceHandles[handle]));
        }
    }
}
