// Stripping the navigation world of the geometry only the reachability computation needs before the file is
// written back: every face but the ladder faces goes, with the edges and vertexes only they used.
#pragma once

// Replaces the vertexes, edges, faces, their indexes and the areas with the reduced tables and prints
// "AAS data optimized."; nothing without a loaded world or when memory ran out.
void AAS_OptimizeWorld();
// Frees the tables a run installed (the world must no longer point at them).
void AAS_FreeOptimizedTables();
