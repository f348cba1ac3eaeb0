// Splitting the areas into clusters joined by portal areas, for routing to keep its travel times per
// cluster. Runs once per map when the file holds no clusters or a recomputation is asked for.
#pragma once

#include <cstdint>

inline constexpr std::int32_t AAS_MAX_PORTALS = 65536;
inline constexpr std::int32_t AAS_MAX_CLUSTERS = 65536;
inline constexpr std::int32_t AAS_MAX_PORTALINDEXSIZE = 65536;

// Clusters the world from its reachabilities and the portals marked in the file; sets write back when it
// ran. False when the partition could not be made consistent.
bool AAS_ComputeClusters();
// Frees the cluster tables a run built (the file's own tables belong to the server's level memory).
void AAS_FreeClusterTables();
