/*
 * Answers contents, trace and model bounds questions through the host's service pointers; traces
 * and bounds get their default values before the host is asked, so a missing service still leaves
 * a defined result.
 */
#include "botlib/aas/aas_host_collision.h"

#include "botlib/botlib_local.h"

std::int32_t AAS_ContentsAtPoint(const float3_t* point) {
    if (point == nullptr || botlibGlobals.services.SV_BotPointContents == nullptr) {
        return 0;
    }
    return botlibGlobals.services.SV_BotPointContents(point);
}

bot_world_trace_t AAS_HostTrace(const float3_t& start, const float3_t& mins, const float3_t& maxs, const float3_t& end,
                                std::int32_t passent, std::int32_t contentmask) {
    bot_world_trace_t trace{};
    // These defaults are the whole answer without the service; otherwise the host writes into the
    // same record.
    trace.fraction = 1.0f;
    trace.endpos = end;
    trace.ent = HOSTTRACE_NOTHING;
    if (botlibGlobals.services.SV_BotTrace != nullptr) {
        botlibGlobals.services.SV_BotTrace(&trace, &start, &mins, &maxs, &end, passent, contentmask);
    }
    return trace;
}

void AAS_ModelBounds(std::int32_t model, const float3_t& angles, float3_t* mins, float3_t* maxs, float3_t* origin) {
    float3_t ignored[3] = {};
    float3_t* outs[3] = {mins != nullptr ? mins : &ignored[0], maxs != nullptr ? maxs : &ignored[1],
                         origin != nullptr ? origin : &ignored[2]};
    for (float3_t* out : outs) {
        *out = VEC3_ZERO;
    }
    if (botlibGlobals.services.SV_BotModelBounds != nullptr) {
        botlibGlobals.services.SV_BotModelBounds(model, &angles, outs[0], outs[1], outs[2]);
    }
}
