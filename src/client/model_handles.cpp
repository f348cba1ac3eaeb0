// The model-instance handles each bytecode module holds, as the renderer wrote them into its cells.
#include "client/model_handles.h"

#include "core/vm/vm.h"

#include <unordered_map>
#include <unordered_set>

namespace {

std::unordered_map<const vm_t*, std::unordered_set<std::int32_t>> issuedHandles;

// The active module when it is bytecode; null for a native one (or none), whose handles are not checked.
const vm_t* CheckedModule() {
    const vm_t* vm = VM_GetActive();
    return vm != nullptr && vm->dataBase != nullptr ? vm : nullptr;
}

bool Issued(const vm_t* module, std::int32_t handle) {
    const auto found = issuedHandles.find(module);
    return handle != 0 && found != issuedHandles.end() && found->second.contains(handle);
}

} // namespace

CModelHandleCall::CModelHandleCall(const vmArgs_t& args, modelHandleAt_t at) : module_(CheckedModule()) {
    if (module_ == nullptr || at == modelHandleAt_t::None) {
        return;
    }
    if (at == modelHandleAt_t::Argument1) {
        allowed_ = Issued(module_, args.integer(1));
        return;
    }
    cell_ = args.record<std::int32_t>(at == modelHandleAt_t::Cell2 ? 2 : 1);
    if (cell_ == nullptr) {
        allowed_ = false;
        return;
    }
    before_ = *cell_;
    // A new instance starts from an empty cell; every other call needs an instance in it.
    allowed_ = Issued(module_, before_) || (at == modelHandleAt_t::NewInstance1 && before_ == 0);
}

void CModelHandleCall::Settle() {
    if (module_ == nullptr || cell_ == nullptr || !allowed_ || *cell_ == before_) {
        return;
    }
    std::unordered_set<std::int32_t>& handles = issuedHandles[module_];
    if (before_ != 0) {
        handles.erase(before_);
    }
    if (*cell_ != 0) {
        handles.insert(*cell_);
    }
}

std::intptr_t CL_CheckedModelCall(const vmArgs_t& args, modelHandleAt_t at, std::intptr_t (*entry)(const vmArgs_t&)) {
    CModelHandleCall handles(args, at);
    if (!handles.Allowed()) {
        return 0;
    }
    const std::intptr_t result = entry(args);
    handles.Settle();
    return result;
}

bool CL_ModelHandleIssued(std::int32_t handle) {
    const vm_t* module = CheckedModule();
    return module == nullptr || Issued(module, handle);
}

void CL_ForgetModelHandles(const vm_t* module) {
    if (module == nullptr) {
        issuedHandles.clear();
    } else {
        issuedHandles.erase(module);
    }
}
