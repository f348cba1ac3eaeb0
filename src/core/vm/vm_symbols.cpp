// Symbol files "vm/<name>.map": segment, value and name triples that name the module's functions.
#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "core/vm/vm_local.h"

#include <string>
#include <string_view>

namespace {
vmSymbol_t emptySymbol{};

// Hexadecimal digits in any case; any other character is skipped.
std::int32_t parseHex(std::string_view word) {
    std::uint32_t value = 0;
    for (const char c : word) {
        const std::int32_t digit = Str_HexDigit(c);
        if (digit >= 0) {
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
    }
    return static_cast<std::int32_t>(value);
}

vmSymbol_t* newSymbol(std::string_view name, std::int32_t position) {
    auto* symbol = static_cast<vmSymbol_t*>(Hunk_Grab(static_cast<std::int32_t>(sizeof(vmSymbol_t) + name.size())));
    symbol->codePosition = position;
    std::memcpy(symbol->name, name.data(), name.size());
    symbol->name[name.size()] = '\0';
    return symbol;
}

// "vm/<name>.map" with the module name less its extension.
void symbolFilePath(const vm_t* vm, char (&path)[MAX_JXPATH]) {
    std::string_view name = vm->name;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && name.find('/', dot) == std::string_view::npos) {
        name = name.substr(0, dot);
    }
    char base[sizeof(vm->name)];
    Com_sprintf(base, sizeof(base), "%.*s", static_cast<int>(name.size()), name.data());
    Com_sprintf(path, sizeof(path), "vm/%s.map", base);
}
} // namespace

void VM_ReadSymbolFile(vm_t* vm) {
    if (Cvar_IntegerOf("developer") == 0) {
        return;
    }
    char path[MAX_JXPATH];
    symbolFilePath(vm, path);
    void* text = nullptr;
    const std::int32_t length = FS_ReadFile(path, &text);
    if (text == nullptr || length < 0) {
        Com_Print("Couldn't load symbol file: %s\n", path);
        return;
    }
    // Each line is three words: segment, value and name. The shared token text is overwritten by every read,
    // so each word is kept as it is read.
    const char* cursor = static_cast<const char*>(text);
    vmSymbol_t** tail = &vm->symbols;
    std::int32_t count = 0;
    for (;;) {
        const std::string segment = Text_ReadTokenMultiline(&cursor);
        if (segment.empty()) {
            break;
        }
        const std::string value = Text_ReadTokenMultiline(&cursor);
        const std::string name = Text_ReadTokenMultiline(&cursor);
        if (value.empty() || name.empty()) {
            Com_Print("WARNING: incomplete line at end of file\n");
            break;
        }
        if (parseHex(segment) != 0) {
            continue;
        }
        std::int32_t position = parseHex(value);
        if (position >= 0 && position < vm->instructionCount) {
            position = static_cast<std::int32_t>(vm->instructionPointers[position]);
        }
        vmSymbol_t* symbol = newSymbol(name, position);
        *tail = symbol;
        tail = &symbol->next;
        ++count;
    }
    FS_FreeFile(text);
    vm->symbolCount = count;
    Com_Print("%i symbols parsed from %s\n", count, path);
}

vmSymbol_t* VM_FunctionSymbolAt(vm_t* vm, std::int32_t position) {
    if (vm->symbols == nullptr) {
        return &emptySymbol;
    }
    vmSymbolCacheEntry_t& cached = vm->symbolCache[static_cast<std::uint32_t>(position) % VM_SYMBOL_CACHE_SIZE];
    if (cached.symbol != nullptr && cached.position == position) {
        return cached.symbol;
    }
    vmSymbol_t* best = nullptr;
    for (vmSymbol_t* symbol = vm->symbols; symbol != nullptr; symbol = symbol->next) {
        if (symbol->codePosition <= position && (best == nullptr || symbol->codePosition > best->codePosition)) {
            best = symbol;
        }
    }
    if (best == nullptr) {
        best = vm->symbols;
    }
    cached = {position, best};
    return best;
}
