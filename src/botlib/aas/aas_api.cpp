// The navigation group of the library table: slots 0-21, each the query of the same name.
#include "botlib/aas/aas_api.h"

#include "botlib/aas/aas_bsp_entities.h"
#include "botlib/aas/aas_entity.h"
#include "botlib/aas/aas_file.h"
#include "botlib/aas/aas_host.h"
#include "botlib/aas/aas_main.h"
#include "botlib/aas/aas_move.h"
#include "botlib/aas/aas_reach_geometry.h"
#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_route_forecast.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/botlib_local.h"
#include "botlib/libvar.h"

// Points the table's navigation slots at the queries of the same names and calls none of them, so
// it can run before a map is loaded. Each assignment goes by member name: the slot a query lands
// in is set by the layout of botlib_api_t, not by the order of the lines here. A query whose
// parameters change needs the same change in that struct, or its line no longer compiles. Slots
// outside this group keep what they held.
void AAS_FillApi(botlib_api_t& api) {
    api.AAS_EntityInfo = AAS_EntityInfo;
    api.AAS_WorldReady = AAS_WorldReady;
    api.AAS_PresenceTypeBoundingBox = AAS_PresenceTypeBoundingBox;
    api.AAS_CurrentTime = AAS_CurrentTime;
    api.AAS_PointAreaNum = AAS_PointAreaNum;
    api.AAS_ReachAreaIndexAtPoint = AAS_ReachAreaIndexAtPoint;
    api.AAS_TraceAreas = AAS_TraceAreas;
    api.AAS_AreasTouchingBox = AAS_AreasTouchingBox;
    api.AAS_AreaInfo = AAS_AreaInfo;
    api.AAS_ContentsAtPoint = AAS_ContentsAtPoint;
    api.AAS_BspEntityAfter = AAS_BspEntityAfter;
    api.AAS_BspEntityKeyString = AAS_BspEntityKeyString;
    api.AAS_BspEntityKeyVector = AAS_BspEntityKeyVector;
    api.AAS_BspEntityKeyFloat = AAS_BspEntityKeyFloat;
    api.AAS_BspEntityKeyInt = AAS_BspEntityKeyInt;
    api.AAS_AreaReachability = AAS_AreaReachability;
    api.AAS_GoalAreaTravelTime = AAS_GoalAreaTravelTime;
    api.AAS_EnableRoutingArea = AAS_EnableRoutingArea;
    api.AAS_ForecastRoute = AAS_ForecastRoute;
    api.AAS_MidRangeDetourGoals = AAS_MidRangeDetourGoals;
    api.AAS_OriginInLiquid = AAS_OriginInLiquid;
    api.AAS_PredictMovementNoHitBox = AAS_PredictMovementNoHitBox;
}
