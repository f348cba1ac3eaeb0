// Instances: the things a random mission puts on the terrain. A BSP model, a group of instances, a random
// pick among instances, or an empty reservation; each is given a footprint, prepares its site (flattening
// the ground under it), is placed, and is placed again mirrored in symmetric missions.
#pragma once

#include "core/common/mathlib.h"
#include "world/collision.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCollisionTerrain;
class CRMFootprint;
class CRMFootprintManager;
class CRMInstanceLibrary;
struct CParseGroup;

// What placing an instance needs from the server; the defaults trace through nothing and spawn nothing.
struct rmServerServices_t {
    // A point trace through the world from start to end that skips no entity.
    void (*trace)(traceResult_t* result, const float3_t& start, const float3_t& end, std::int32_t contentMask);
    // Hands one entity's text to the game module to spawn.
    void (*spawnEntity)(const char* entityText);
};
extern rmServerServices_t rmServerServices;

inline constexpr int RM_FILTER_SIZE = 64;            // filter texts hold up to 63 characters
inline constexpr int RM_DEFAULT_FLATTEN_HEIGHT = 66; // grid units; bits 0..6 of the flatten mask

class CRMInstance {
public:
    explicit CRMInstance(const CParseGroup& definition);
    virtual ~CRMInstance() = default;
    CRMInstance(const CRMInstance&) = delete;
    CRMInstance& operator=(const CRMInstance&) = delete;

    // False when the definition gave nothing to place; the library then drops the instance.
    virtual bool IsUsable() const { return true; }
    // Flattens the ground under the footprint (mirrored when the mirror flag is set). True.
    virtual bool PrepareSite(CCollisionTerrain& terrain, bool server);
    // Spawns what the instance stands for; false when nothing was placed.
    virtual bool PlaceInWorld(CCollisionTerrain& terrain, bool server);
    virtual bool FinishPlacement(CCollisionTerrain& terrain, bool server);
    // A hook for looking at the placed instances; does nothing here.
    virtual void Inspect(void* data);
    virtual void AssignFootprint(CRMFootprintManager& manager, CRMFootprint* footprint);
    // Texts longer than 63 characters are cut.
    virtual void AssignFilter(const char* filter);
    virtual void AssignTeamFilter(const char* teamFilter);
    virtual void AssignMirror(std::int32_t mirrored);
    virtual bool WantsSurfaceSprites() const { return surfaceSprites != 0; }
    virtual bool IsOriginLocked() const { return lockOrigin != 0; }
    virtual std::int32_t SpacingLineCount() const { return spacingLine; }
    // 0xAABBGGRR, for drawing footprints.
    virtual std::uint32_t DisplayColour() const { return 0; }
    virtual float SpacingRadius() const { return spacingRadius; } // world units
    virtual float FlattenRadius() const { return flattenRadius; } // world units

    // Records the instance's automap symbol (kind and side) at point.
    void AddAutomapSymbol(const float3_t& point) const;

    CRMFootprint* Footprint() const { return footprint; }
    const char* Filter() const { return filter; }
    const char* TeamFilter() const { return teamFilter; }
    const std::string& ObjectiveMessage() const { return objectiveMessage; }
    const std::string& ObjectiveDescription() const { return objectiveDescription; }
    const std::string& ObjectiveInfo() const { return objectiveInfo; }
    std::int32_t SymbolKind() const { return symbolKind; }
    std::int32_t Side() const { return side; }
    void SetSide(std::int32_t newSide) { side = newSide; }
    std::int32_t Mirrored() const { return mirror; }
    std::int32_t FlattenHeight() const { return flattenHeight; }
    void SetFlattenHeight(std::int32_t height) { flattenHeight = height; }
    // A mission's own spacing for this instance (world units).
    virtual void SetSpacingRadius(float radius) { spacingRadius = radius; }

protected:
    // The footprint's origin, mirrored through the terrain's centre when the mirror flag is set, on the
    // nearest height sample.
    float3_t SitePosition(const CCollisionTerrain& terrain) const;
    void ReadObjectiveTexts(const CParseGroup& definition);

    char filter[RM_FILTER_SIZE] = {};
    char teamFilter[RM_FILTER_SIZE] = {};
    CRMFootprint* footprint = nullptr; // owned by the footprint manager
    std::string objectiveMessage, objectiveDescription, objectiveInfo;
    float spacingRadius = 0, flattenRadius = 0;
    std::int32_t spacingLine = 0;
    std::uint8_t lockOrigin = 0, surfaceSprites = 1;
    std::int32_t symbolKind = 0; // automapSymbolKind_t, or a bare number from the file
    std::int32_t side = 0;       // 1 blue, 2 red
    std::int32_t mirror = 0;
    std::int32_t flattenHeight = RM_DEFAULT_FLATTEN_HEIGHT;
};

// A BSP model spawned as a misc_bsp entity.
class CRMBSPInstance final : public CRMInstance {
public:
    // Reads the definition and draws the random yaw offset from the terrain.
    CRMBSPInstance(const CParseGroup& definition, CCollisionTerrain& terrain);

    bool PlaceInWorld(CCollisionTerrain& terrain, bool server) override;
    std::uint32_t DisplayColour() const override { return 0xFF0000FFu; }
    float HoleRadius() const { return holeRadius; } // world units
    const char* ModelFile() const { return modelFile; }
    float BaseAngle() const { return baseAngle; } // radians

private:
    char modelFile[64] = {};
    float angleVariance = 0, baseAngle = 0, angleDiff = 0; // radians
    float holeRadius = 0;
};

// Members placed around the group's footprint, each on a footprint of its own.
class CRMGroupInstance final : public CRMInstance {
public:
    // Creates the members through the library; missionPadding is the padding of members' footprints
    // when the definition gives none.
    CRMGroupInstance(const CParseGroup& definition, CRMInstanceLibrary& library, CCollisionTerrain& terrain,
                     float missionPadding);

    bool PrepareSite(CCollisionTerrain& terrain, bool server) override;
    bool PlaceInWorld(CCollisionTerrain& terrain, bool server) override;
    void Inspect(void* data) override;
    void AssignFootprint(CRMFootprintManager& manager, CRMFootprint* footprint) override;
    void AssignFilter(const char* filter) override;
    void AssignTeamFilter(const char* teamFilter) override;
    void AssignMirror(std::int32_t mirrored) override;
    std::uint32_t DisplayColour() const override { return 0xFF00FF00u; }
    float SpacingRadius() const override { return 0.0f; }
    float FlattenRadius() const override { return 0.0f; }

    int MemberCount() const { return static_cast<int>(members.size()); }
    CRMInstance& Member(int index) const { return *members[static_cast<std::size_t>(index)]; }

private:
    std::vector<std::unique_ptr<CRMInstance>> members;
    float confineRadius = 0, padding = 0;
};

// One instance drawn from weighted candidates; it takes the member's symbol and objective texts.
class CRMRandomInstance final : public CRMInstance {
public:
    CRMRandomInstance(const CParseGroup& definition, CRMInstanceLibrary& library, CCollisionTerrain& terrain);

    bool IsUsable() const override { return member != nullptr; }
    bool PrepareSite(CCollisionTerrain& terrain, bool server) override;
    bool PlaceInWorld(CCollisionTerrain& terrain, bool server) override;
    void AssignFootprint(CRMFootprintManager& manager, CRMFootprint* footprint) override;
    void AssignFilter(const char* filter) override;
    void AssignTeamFilter(const char* teamFilter) override;
    void AssignMirror(std::int32_t mirrored) override;
    bool IsOriginLocked() const override { return member->IsOriginLocked(); }
    std::int32_t SpacingLineCount() const override { return member->SpacingLineCount(); }
    std::uint32_t DisplayColour() const override { return member->DisplayColour(); }
    float SpacingRadius() const override { return member->SpacingRadius(); }
    float FlattenRadius() const override { return member->FlattenRadius(); }
    void SetSpacingRadius(float radius) override { member->SetSpacingRadius(radius); }

    CRMInstance* Member() const { return member.get(); }

private:
    std::unique_ptr<CRMInstance> member;
};

// An empty reservation: a footprint that keeps others away and may flatten the ground.
class CRMVoidInstance final : public CRMInstance {
public:
    explicit CRMVoidInstance(const CParseGroup& definition);

    void AssignFootprint(CRMFootprintManager& manager, CRMFootprint* footprint) override;
};
