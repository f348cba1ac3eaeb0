// The id table: slots with a generation each, so that a released id never names a later object.
#include "core/vm/vm_ids.h"

#include "core/common/common.h"

namespace {
constexpr int INDEX_BITS = 14;
constexpr std::uint32_t INDEX_MASK = (1u << INDEX_BITS) - 1;
constexpr std::uint32_t GENERATION_MASK = 0xFFFF; // 14 + 16 bits keep every id positive
static_assert(VM_MAX_IDS == 1 << INDEX_BITS);

struct idSlot_t {
    void* object; // null: free
    const vm_t* owner;
    std::uint16_t generation;
    vmIdKind_t kind;
};

struct idTable_t {
    idSlot_t slots[VM_MAX_IDS];
    int used; // slots below this index have been used at least once
};
idTable_t ids;

std::int32_t makeId(std::uint32_t index, std::uint16_t generation) {
    // Index 0 with generation 0 would be the id 0, which means none: slots count from 1.
    return static_cast<std::int32_t>(((generation & GENERATION_MASK) << INDEX_BITS) | (index + 1));
}

void freeSlot(idSlot_t& slot) {
    slot.object = nullptr;
    slot.owner = nullptr;
    slot.kind = VMID_NONE;
    ++slot.generation;
}
} // namespace

std::int32_t VM_IdRegister(vm_t* owner, void* object, vmIdKind_t kind) {
    int freeIndex = -1;
    for (int i = 0; i < ids.used; ++i) {
        const idSlot_t& slot = ids.slots[i];
        if (slot.object == object && slot.owner == owner && slot.kind == kind) {
            return makeId(static_cast<std::uint32_t>(i), slot.generation);
        }
        if (slot.object == nullptr && freeIndex < 0) {
            freeIndex = i;
        }
    }
    if (freeIndex < 0) {
        if (ids.used == VM_MAX_IDS - 1) { // the last index would make ids reach past 14 bits
            Com_RaiseError(ERRLVL_DROP, "VM_IdRegister: more than %d objects named by modules", VM_MAX_IDS - 1);
        }
        freeIndex = ids.used++;
    }
    idSlot_t& slot = ids.slots[freeIndex];
    slot.object = object;
    slot.owner = owner;
    slot.kind = kind;
    return makeId(static_cast<std::uint32_t>(freeIndex), slot.generation);
}

void* VM_IdLookup(const vm_t* owner, std::int32_t id, vmIdKind_t kind) {
    if (id <= 0) {
        return nullptr;
    }
    const std::uint32_t index = (static_cast<std::uint32_t>(id) & INDEX_MASK) - 1;
    if (index >= static_cast<std::uint32_t>(ids.used)) {
        return nullptr;
    }
    const idSlot_t& slot = ids.slots[index];
    const auto generation = static_cast<std::uint16_t>(static_cast<std::uint32_t>(id) >> INDEX_BITS);
    if (slot.object == nullptr || slot.generation != generation || slot.owner != owner || slot.kind != kind) {
        return nullptr;
    }
    return slot.object;
}

void VM_IdReleaseObject(const void* object) {
    for (int i = 0; i < ids.used; ++i) {
        if (ids.slots[i].object == object) {
            freeSlot(ids.slots[i]);
        }
    }
}

void VM_IdReleaseModule(const vm_t* owner) {
    for (int i = 0; i < ids.used; ++i) {
        if (ids.slots[i].object != nullptr && ids.slots[i].owner == owner) {
            freeSlot(ids.slots[i]);
        }
    }
}
