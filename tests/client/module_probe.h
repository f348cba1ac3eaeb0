// A bytecode module that relays system calls for a test, and a renderer table that records every slot.
//
// The relay module keeps a block in its image: the call number at PROBE_NUMBER, fourteen argument words from
// PROBE_ARGS, the result at PROBE_RESULT. Sent PROBE_COMMAND it makes that call through the real VM and system-
// call path; any other command is recorded (PROBE_LAST_COMMAND, PROBE_COMMAND_COUNT) and answered from the table
// at PROBE_ANSWERS (command & 31), and its first word kept at PROBE_LAST_ARG. Command 0 answers the version
// the module was made with. Addresses from PROBE_SCRATCH on are free for the test's strings and records.
#pragma once

#include "client/renderer.h"
#include "core/vm/vm.h"
#include "support/bytecode_assembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace moduletest {

inline constexpr std::int32_t PROBE_COMMAND = 99;
inline constexpr std::int32_t PROBE_NUMBER = 4;
inline constexpr std::int32_t PROBE_ARGS = 8;
inline constexpr std::int32_t PROBE_RESULT = 64;
inline constexpr std::int32_t PROBE_LAST_COMMAND = 68;
inline constexpr std::int32_t PROBE_COMMAND_COUNT = 72;
inline constexpr std::int32_t PROBE_ANSWERS = 76;
inline constexpr std::int32_t PROBE_LAST_ARG = 208;
inline constexpr std::int32_t PROBE_SCRATCH = 256;
inline constexpr std::int32_t PROBE_BSS = 256 * 1024;
// Every command the module receives, in a ring of 256 words indexed by the count before it.
inline constexpr std::int32_t PROBE_COMMAND_LOG = PROBE_BSS - 1024;

inline std::string ProbeModuleText(std::int32_t version = 0) {
    std::string text = R"(
        enter 72
        const 68 local 80 load4 store4
        const 208 local 84 load4 store4
        const 72 load4 const 255 band const 4 muli const )" +
                       std::to_string(PROBE_COMMAND_LOG) + R"( add local 80 load4 store4
        const 72 const 72 load4 const 1 add store4
        local 80 load4 const 0 ne @relay
        const )" + std::to_string(version) +
                       R"(
        leave 72
    relay:
        local 80 load4 const 99 ne @answer
        const 64
    )";
    for (int k = 1; k <= 14; ++k) {
        text += "const " + std::to_string(PROBE_ARGS + 4 * (k - 1)) + " load4 arg " + std::to_string(4 + 4 * k) + "\n";
    }
    text += R"(
        const -1 const 4 load4 sub call
        store4
        const 64 load4
        leave 72
    answer:
        local 80 load4 const 31 band const 4 muli const 76 add load4
        leave 72
        .data 0
        .bss )" +
            std::to_string(PROBE_BSS) + "\n";
    return text;
}

// A minimal bytecode module that answers command 0 with `version` and everything else with 0.
inline std::string AnswerModuleText(std::int32_t version) {
    return "enter 8\nlocal 16 load4 const 0 ne @other\nconst " + std::to_string(version) +
           "\nleave 8\nother:\nconst 0\nleave 8\n";
}

inline void WriteModule(const std::filesystem::path& gameFolder, const std::string& name, const std::string& text) {
    const assembledModule_t module = VM_Assemble(text);
    std::filesystem::create_directories(gameFolder / "vm");
    std::ofstream out(gameFolder / ("vm/" + name + ".jxvm"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(module.file.data()), static_cast<std::streamsize>(module.file.size()));
}

// An argument of a relayed call, as the module passes it and as the engine should forward it.
struct word_t {
    enum Kind { Integer, Address, Float } kind;
    std::int32_t value; // the module's word
};
inline word_t Int(std::int32_t v) {
    return {word_t::Integer, v};
}
inline word_t Addr(std::int32_t a) {
    return {word_t::Address, a};
}
inline word_t Flt(float f) {
    return {word_t::Float, std::bit_cast<std::int32_t>(f)};
}

// The relay module loaded against a dispatcher.
class ProbeModule {
public:
    ProbeModule(const std::filesystem::path& gameFolder, const char* name, vmTrapHandler_t handler) {
        WriteModule(gameFolder, name, ProbeModuleText());
        vm = VM_Create(name, handler, VMLOAD_INTERPRETED);
    }

    std::uint8_t* at(std::int32_t address) const { return vm->dataBase + address; }
    std::int32_t word(std::int32_t address) const {
        std::int32_t v;
        std::memcpy(&v, at(address), 4);
        return v;
    }
    void setWord(std::int32_t address, std::int32_t v) const { std::memcpy(at(address), &v, 4); }
    // Writes bytes into the scratch area and gives their module address.
    std::int32_t put(const void* bytes, std::size_t size) {
        const std::int32_t address = next;
        std::memcpy(at(address), bytes, size);
        next += static_cast<std::int32_t>((size + 7) & ~std::size_t{3});
        return address;
    }
    std::int32_t put(std::string_view text) {
        std::string copy(text);
        return put(copy.c_str(), copy.size() + 1);
    }
    std::int32_t reserve(std::size_t size) {
        std::vector<std::uint8_t> zero(size);
        return put(zero.data(), size);
    }
    // Makes system call number with the words through the module; its result.
    std::intptr_t call(std::int32_t number, const std::vector<word_t>& words = {}) const {
        setWord(PROBE_NUMBER, number);
        for (int k = 0; k < 14; ++k) {
            setWord(PROBE_ARGS + 4 * k,
                    k < static_cast<int>(words.size()) ? words[static_cast<std::size_t>(k)].value : 0);
        }
        VM_Call(vm, PROBE_COMMAND);
        return word(PROBE_RESULT);
    }
    // The commands received so far (the newest 256), oldest first.
    std::vector<std::int32_t> commands() const {
        const std::int32_t count = word(PROBE_COMMAND_COUNT);
        std::vector<std::int32_t> log;
        for (std::int32_t i = std::max(0, count - 256); i < count; ++i) {
            log.push_back(word(PROBE_COMMAND_LOG + 4 * (i & 255)));
        }
        return log;
    }
    // What the engine should hand the renderer for a word: integers and float patterns as they are, addresses
    // as host pointers.
    std::intptr_t host(const word_t& w) const {
        switch (w.kind) {
        case word_t::Address: return reinterpret_cast<std::intptr_t>(at(w.value));
        case word_t::Float: return static_cast<std::intptr_t>(static_cast<std::uint32_t>(w.value));
        default: return w.value;
        }
    }

    vm_t* vm = nullptr;
    std::int32_t next = PROBE_SCRATCH;
};

// One renderer call as the recording table saw it: the slot and its words (floats as bit patterns).
struct slotCall_t {
    int slot;
    std::vector<std::intptr_t> words;
};

inline std::vector<slotCall_t> rendererCalls;
inline std::intptr_t slotResults[RENDERER_SLOT_COUNT] = {};
// The bytes of every render entity added to the scene, and the names of the shaders registered (a shader's
// handle is slot 6's result plus its index).
inline constexpr std::size_t RENDER_ENTITY_BYTES = 116;
inline std::vector<std::vector<std::uint8_t>> sceneEntities;
inline std::vector<std::string> registeredNames;

// The model-instance handle that the recording table's slot 106 issues into an empty cell.
inline std::int32_t issuedHandle = 101;

template <int K>
std::intptr_t RecordWords(std::intptr_t a, std::intptr_t b, std::intptr_t c, std::intptr_t d, std::intptr_t e,
                          std::intptr_t f, std::intptr_t g, std::intptr_t h, std::intptr_t i, std::intptr_t j,
                          std::intptr_t k, std::intptr_t l, std::intptr_t m, std::intptr_t n) {
    rendererCalls.push_back({K, {a, b, c, d, e, f, g, h, i, j, k, l, m, n}});
    return slotResults[K];
}

inline std::intptr_t Bits(float f) {
    return static_cast<std::intptr_t>(static_cast<std::uint32_t>(std::bit_cast<std::int32_t>(f)));
}

// Installs a table whose every slot records its call; typed slots record their arguments as words.
class RecordingRenderer {
public:
    RecordingRenderer() {
        rendererCalls.clear();
        sceneEntities.clear();
        registeredNames.clear();
        for (int k = 0; k < RENDERER_SLOT_COUNT; ++k) {
            slotResults[k] = 1000 + k;
        }
        fill(std::make_integer_sequence<int, RENDERER_SLOT_COUNT>());
        re.shutdown = [](std::int32_t destroyWindow) { typed(0, {destroyWindow}); };
        re.registerModel = [](const char* name) { return typed(2, {Ptr(name)}); };
        re.registerShader = [](const char* name) {
            typed(6, {Ptr(name)});
            registeredNames.emplace_back(name);
            return static_cast<std::int32_t>(slotResults[6]) + static_cast<std::int32_t>(registeredNames.size() - 1);
        };
        re.registerShaderNoMip = [](const char* name) { return typed(7, {Ptr(name)}); };
        re.levelLoaded = [] { typed(11, {}); };
        re.addEntityToScene = [](const void* entity) {
            typed(15, {Ptr(entity)});
            if (entity != nullptr) {
                const auto* bytes = static_cast<const std::uint8_t*>(entity);
                sceneEntities.emplace_back(bytes, bytes + RENDER_ENTITY_BYTES);
            }
        };
        re.setColor = [](const float* rgba) { typed(22, {Ptr(rgba)}); };
        re.drawStretchPic = [](float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                               std::int32_t shader) {
            typed(23, {Bits(x), Bits(y), Bits(w), Bits(h), Bits(s1), Bits(t1), Bits(s2), Bits(t2), shader});
        };
        re.beginFrame = [](std::int32_t field) { typed(28, {field}); };
        re.endFrame = [](std::int32_t* a, std::int32_t* b) { typed(29, {Ptr(a), Ptr(b)}); };
        re.firstSnapshot = [] { typed(56, {}); };
        re.modelSystemTime = [](std::int32_t time, std::int32_t client) { typed(144, {time, client}); };
        re.modelSystemInterface = []() -> void* { return nullptr; };
        // A new model instance: the renderer fills the empty cell it is given with its handle.
        re.modelSystem[106 - 65] = reinterpret_cast<rendererEntry_t>(reinterpret_cast<void (*)()>(
            +[](std::intptr_t cell, std::intptr_t b, std::intptr_t c, std::intptr_t d, std::intptr_t e, std::intptr_t f,
                std::intptr_t g, std::intptr_t h, std::intptr_t i, std::intptr_t j, std::intptr_t k, std::intptr_t l,
                std::intptr_t m, std::intptr_t n) -> std::intptr_t {
                rendererCalls.push_back({106, {cell, b, c, d, e, f, g, h, i, j, k, l, m, n}});
                std::int32_t held = 0;
                std::memcpy(&held, reinterpret_cast<const void*>(cell), sizeof(held));
                if (held == 0) {
                    std::memcpy(reinterpret_cast<void*>(cell), &issuedHandle, sizeof(issuedHandle));
                }
                return slotResults[106];
            }));
        issuedHandle = 101;
    }
    ~RecordingRenderer() { CL_ResetRendererTable(); }
    RecordingRenderer(const RecordingRenderer&) = delete;
    RecordingRenderer& operator=(const RecordingRenderer&) = delete;

    // The handle the table gave a shader name, or 0.
    static std::int32_t shader(const std::string& name) {
        for (std::size_t i = 0; i < registeredNames.size(); ++i) {
            if (registeredNames[i] == name) {
                return static_cast<std::int32_t>(slotResults[6]) + static_cast<std::int32_t>(i);
            }
        }
        return 0;
    }
    // The calls of one slot, in order.
    static std::vector<slotCall_t> of(int slot) {
        std::vector<slotCall_t> found;
        for (const slotCall_t& call : rendererCalls) {
            if (call.slot == slot) {
                found.push_back(call);
            }
        }
        return found;
    }

private:
    template <class P>
    static std::intptr_t Ptr(P* pointer) {
        return reinterpret_cast<std::intptr_t>(pointer);
    }
    static std::int32_t typed(int slot, std::vector<std::intptr_t> words) {
        words.resize(14);
        rendererCalls.push_back({slot, std::move(words)});
        return static_cast<std::int32_t>(slotResults[slot]);
    }
    template <int... K>
    void fill(std::integer_sequence<int, K...>) {
        rendererEntry_t entries[RENDERER_SLOT_COUNT] = {
            reinterpret_cast<rendererEntry_t>(reinterpret_cast<void (*)()>(&RecordWords<K>))...};
        std::memcpy(&re, entries, sizeof(entries));
    }
};

// A call of a forwarding table: the kinds of its words (i integer, p address, f float, h the address of a cell
// holding the handle 101), the slot, the words the slot must see ("N" argument N, "cK" the constant K, "bN"
// the low byte of argument N) and whether the slot's result comes back.
struct forwardCase_t {
    std::int32_t number;
    const char* kinds;
    int slot;
    const char* forwarded;
    bool result;
};

// The module words for the kinds: integers 100 + n (argument 10: 0x1234), floats n + 0.5, addresses of
// distinct texts "argN" or of a cell holding 101.
inline std::vector<word_t> WordsFor(ProbeModule& probe, const char* kinds) {
    std::vector<word_t> words;
    std::istringstream in(kinds);
    for (std::string kind; in >> kind;) {
        const int n = static_cast<int>(words.size()) + 1;
        if (kind == "p" || kind == "h") {
            const std::int32_t address = probe.reserve(512);
            std::snprintf(reinterpret_cast<char*>(probe.at(address)), 16, "arg%d", n);
            if (kind == "h") {
                probe.setWord(address, 101);
            }
            words.push_back(Addr(address));
        } else if (kind == "f") {
            words.push_back(Flt(static_cast<float>(n) + 0.5f));
        } else {
            words.push_back(Int(n == 10 ? 0x1234 : 100 + n));
        }
    }
    return words;
}

// The fourteen words a slot must see for a row.
inline std::vector<std::intptr_t> Expected(const ProbeModule& probe, const std::vector<word_t>& words,
                                           const char* forwarded) {
    std::vector<std::intptr_t> expected;
    std::istringstream in(forwarded);
    for (std::string token; in >> token;) {
        if (token[0] == 'c') {
            expected.push_back(std::stoi(token.substr(1)));
        } else if (token[0] == 'b') {
            expected.push_back(words[static_cast<std::size_t>(std::stoi(token.substr(1)) - 1)].value & 0xFF);
        } else {
            expected.push_back(probe.host(words[static_cast<std::size_t>(std::stoi(token) - 1)]));
        }
    }
    expected.resize(14);
    return expected;
}

// Makes the renderer issue the handle 101 to the module through its new-instance call.
inline void IssueHandle(ProbeModule& probe, std::int32_t newInstanceCall) {
    const std::int32_t cell = probe.reserve(4);
    probe.call(newInstanceCall, {Addr(cell)});
    ASSERT_EQ(probe.word(cell), issuedHandle);
}

} // namespace moduletest
