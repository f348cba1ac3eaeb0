/*
 * Passes the navigation code's collision questions to function pointers in botlibGlobals.services
 * and hands the host's answers back. Each wrapper tests its pointer on the call itself and keeps
 * no state. AAS_EntitySweepKeepNearest builds on a trace the caller already has, normally one from
 * AAS_HostTrace, so a world trace can be narrowed down entity by entity.
 */
#include "botlib/aas/aas_host.h"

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
    if (botlibGlobals.services.SV_BotTrace == nullptr) {
        trace.fraction = 1.0f;
        trace.endpos = end;
        // aas_host_collision.h names this number HOSTTRACE_NOTHING.
        trace.ent = 1023;
        return trace;
    }
    botlibGlobals.services.SV_BotTrace(&trace, &start, &mins, &maxs, &end, passent, contentmask);
    return trace;
}

std::int32_t AAS_EntitySweepKeepNearest(std::int32_t entnum, const float3_t& start, const float3_t& mins,
                                        const float3_t& maxs, const float3_t& end, std::int32_t contentmask,
                                        bot_world_trace_t& trace) {
    if (botlibGlobals.services.SV_BotEntityTrace == nullptr) {
        return 0;
    }
    bot_world_trace_t entityTrace{};
    botlibGlobals.services.SV_BotEntityTrace(&entityTrace, &start, &mins, &maxs, &end, entnum, contentmask);
    // The comparison is strict, so on a tie the earlier hit stays: with both fractions at 0.5,
    // trace is unchanged and the result is 0.
    if (entityTrace.fraction < trace.fraction) {
        trace = entityTrace;
        return 1;
    }
    return 0;
}

void AAS_ModelBounds(std::int32_t modelindex, const float3_t& angles, float3_t& mins, float3_t& maxs,
                     float3_t& origin) {
    mins = VEC3_ZERO;
    maxs = VEC3_ZERO;
    origin = VEC3_ZERO;
    if (botlibGlobals.services.SV_BotModelBounds != nullptr) {
        botlibGlobals.services.SV_BotModelBounds(modelindex, &angles, &mins, &maxs, &origin);
    }
}
