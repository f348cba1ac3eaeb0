// A plain reference model of the bytecode machine, written apart from the engine: it walks the raw code
// with its own call stack and its own memory, so that the interpreter and compiled code can be checked
// against it. It knows the instructions that generated test programs use, and stops on anything odd.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct referenceRun_t {
    std::optional<std::int32_t> result; // none when the model met something it refuses
    std::vector<std::uint8_t> image;    // the whole image after the call
};

// Runs command and args on a fresh image of the assembled file; systemCall gets (number, arguments[14]).
// nested(command, argument) answers a system call that calls back into the module.
referenceRun_t VM_ReferenceRun(const std::vector<std::uint8_t>& file, std::int32_t command,
                               const std::vector<std::int32_t>& args);
