// Engine objects that a module may name (parser nodes) reach it as ids from this table, never as host
// pointers: an id is checked for its module, its kind and its age before it gives the object back.
#pragma once

#include <cstdint>

struct vm_t;

// What an id stands for; an id is only ever looked up as the kind it was made for.
enum vmIdKind_t : std::uint16_t {
    VMID_NONE = 0,
    VMID_PARSE_TREE = 1,  // CParseTree
    VMID_PARSE_GROUP = 2, // CParseGroup
    VMID_PARSE_PAIR = 3,  // CParsePair
};

inline constexpr int VM_MAX_IDS = 16384; // live ids of all modules together

// The id of an object for a module, made on first use (the same object and kind give the same id); never 0.
// Drops when the table is full.
std::int32_t VM_IdRegister(vm_t* owner, void* object, vmIdKind_t kind);
// The object of an id, or null when the id is 0, unknown, released, of another kind or another module's.
void* VM_IdLookup(const vm_t* owner, std::int32_t id, vmIdKind_t kind);
// Forgets an object (it is being freed): every id made for it stops working.
void VM_IdReleaseObject(const void* object);
// Forgets every id of a module (VM_Destroy does this).
void VM_IdReleaseModule(const vm_t* owner);
