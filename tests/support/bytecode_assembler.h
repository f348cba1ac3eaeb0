// A small assembler for module bytecode, so that tests write modules as readable instruction lists.
//
//   entry:  enter 8          ; a label, an instruction and its operand
//           const @done      ; @label: the label's instruction number
//           jump
//   done:   const 1.5f       ; a float's bit pattern
//           leave 8
//   .data 1 2 @entry          ; data words (labels give instruction numbers: switch tables)
//   .lit "text"              ; lit bytes, terminated
//   .bss 64                  ; zeroed bytes
//   .code 0x3c 0x05          ; raw code bytes, counted as one instruction each
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct assembledModule_t {
    std::vector<std::uint8_t> file; // the whole "vm/%s.jxvm" file
    std::int32_t instructionCount = 0;
    std::int32_t dataLength = 0; // bytes of data words
    std::int32_t litLength = 0;
    std::int32_t bssLength = 0;
    std::vector<std::int32_t> labels;                // instruction number of each label in order of definition
    std::int32_t label(std::string_view name) const; // instruction number of a label
    std::vector<std::string> labelNames;
};

// Assembles the text; throws std::runtime_error with the line number on a mistake.
assembledModule_t VM_Assemble(std::string_view text);

// Patches one little-endian header word (0 magic ... 7 bss length) of an assembled file.
void VM_PatchHeader(assembledModule_t& module, int word, std::int32_t value);
