// Two passes: the first gives every label its instruction number, the second writes the bytes.
#include "support/bytecode_assembler.h"

#include "core/vm/vm.h"
#include "core/vm/vm_opcodes.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <map>
#include <stdexcept>

namespace {
// Turns assembly text into a bytecode file image for the VM. The text is split into numbered lines
// of words; pass 1 counts instructions and records labels, and pass 2 uses the finished label map
// to write code, data and literal bytes, which are then joined behind a header. Both passes walk
// the words by the same rules, so a change to how one steps over labels or operands must be made
// in the other too, or labels point at the wrong instructions. Unknown labels and instructions
// throw an error that carries the source line.
struct line_t {
    int number;
    std::vector<std::string> words;
};

// Blank and comment-only lines are dropped but still counted, so error messages give the line of
// the source text.
std::vector<line_t> splitLines(std::string_view text) {
    std::vector<line_t> lines;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // The last line may have no newline; without the min, end + 1 would pass the end of the
        // view, which remove_prefix does not allow.
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        line_t parsed{number, {}};
        std::size_t i = 0;
        while (i < line.size()) {
            if (std::isspace(static_cast<unsigned char>(line[i]))) {
                ++i;
            } else if (line[i] == ';') {
                break;
            } else if (line[i] == '"') {
                const std::size_t close = line.find('"', i + 1);
                // The quotes stay on the word, because .lit tells a string from a number by the
                // leading quote. Spaces and semicolons inside the quotes are kept.
                parsed.words.emplace_back(line.substr(i, close == std::string_view::npos ? close : close - i + 1));
                i = close == std::string_view::npos ? line.size() : close + 1;
            } else {
                std::size_t j = i;
                while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j])) && line[j] != ';') {
                    ++j;
                }
                parsed.words.emplace_back(line.substr(i, j - i));
                i = j;
            }
        }
        if (!parsed.words.empty()) {
            lines.push_back(std::move(parsed));
        }
    }
    return lines;
}

[[noreturn]] void fail(int line, const std::string& what) {
    throw std::runtime_error("line " + std::to_string(line) + ": " + what);
}

// Takes the name without its "OP_" prefix and in either case; returns -1 when the table has no
// such name.
int opcodeOf(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    for (int op = 0; op < OP_COUNT; ++op) {
        if (vmOpcodeNames[static_cast<std::size_t>(op)] == "OP_" + name) {
            return op;
        }
    }
    return -1;
}

std::int32_t valueOf(const std::string& word, const std::map<std::string, std::int32_t>& labels, int line) {
    if (word.starts_with('@')) {
        const auto found = labels.find(word.substr(1));
        if (found == labels.end()) {
            fail(line, "unknown label " + word);
        }
        return found->second;
    }
    // Both tests are needed: 0xff also ends in 'f' but has no dot, so it stays an integer. 1.0f
    // yields its bit pattern, 0x3F800000.
    if (word.ends_with('f') && word.find('.') != std::string::npos) {
        return std::bit_cast<std::int32_t>(std::stof(word.substr(0, word.size() - 1)));
    }
    try {
        // Base 0 accepts decimal, 0x hex and octal with a leading 0. Parsing in 64 bits and
        // keeping the low 32 lets 0xFFFFFFFF and -1 give the same word.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::stoll(word, nullptr, 0)));
    } catch (const std::exception&) {
        fail(line, "bad number " + word);
    }
}

// Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void putWord(std::vector<std::uint8_t>& out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
}
} // namespace

std::int32_t assembledModule_t::label(std::string_view name) const {
    for (std::size_t i = 0; i < labelNames.size(); ++i) {
        if (labelNames[i] == name) {
            return labels[i];
        }
    }
    throw std::runtime_error("no label " + std::string(name));
}

assembledModule_t VM_Assemble(std::string_view text) {
    const std::vector<line_t> lines = splitLines(text);
    assembledModule_t module;
    std::map<std::string, std::int32_t> labels;

    // Pass 1: labels.
    std::int32_t count = 0;
    // Labels may be used before they are defined, so no operand is evaluated in this pass.
    for (const line_t& line : lines) {
        std::size_t first = 0;
        while (first < line.words.size() && line.words[first].ends_with(':')) {
            const std::string name = line.words[first].substr(0, line.words[first].size() - 1);
            if (!labels.emplace(name, count).second) {
                fail(line.number, "label defined twice: " + name);
            }
            module.labelNames.push_back(name);
            module.labels.push_back(count);
            ++first;
        }
        // A label alone on its line names the next instruction, on whichever line that follows.
        if (first == line.words.size()) {
            continue;
        }
        if (line.words[first] == ".code") {
            // Each word after .code counts as one instruction and becomes one byte in pass 2:
            // three words raise the count by 3.
            count += static_cast<std::int32_t>(line.words.size() - first - 1);
        } else if (!line.words[first].starts_with('.')) {
            for (std::size_t i = first; i < line.words.size(); ++count) {
                if (line.words[i].ends_with(':')) {
                    const std::string name = line.words[i].substr(0, line.words[i].size() - 1);
                    if (!labels.emplace(name, count).second) {
                        fail(line.number, "label defined twice: " + name);
                    }
                    module.labelNames.push_back(name);
                    module.labels.push_back(count);
                    // Cancels the loop's ++count, as a label is no instruction: at count 5 the
                    // label gets 5, count drops to 4, and the loop step restores 5.
                    --count;
                    ++i;
                    continue;
                }
                const int opcode = opcodeOf(line.words[i]);
                if (opcode < 0) {
                    fail(line.number, "unknown instruction " + line.words[i]);
                }
                // Steps over the operand so that it is not looked up as an instruction name.
                i += VM_OperandBytes(static_cast<std::uint8_t>(opcode)) > 0 ? 2 : 1;
            }
        }
    }

    // Pass 2: bytes.
    std::vector<std::uint8_t> code, data, lit;
    for (const line_t& line : lines) {
        std::size_t first = 0;
        while (first < line.words.size() && line.words[first].ends_with(':')) {
            ++first;
        }
        if (first == line.words.size()) {
            continue;
        }
        const std::string& head = line.words[first];
        const std::vector<std::string> rest(line.words.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                                            line.words.end());
        if (head == ".data") {
            for (const std::string& word : rest) {
                putWord(data, valueOf(word, labels, line.number));
            }
        } else if (head == ".lit") {
            for (const std::string& word : rest) {
                if (word.starts_with('"')) {
                    // Drops both quotes and ends the string with a zero, so "ab" takes three
                    // bytes. Backslash escapes are not translated.
                    lit.insert(lit.end(), word.begin() + 1, word.end() - 1);
                    lit.push_back(0);
                } else {
                    lit.push_back(static_cast<std::uint8_t>(valueOf(word, labels, line.number)));
                }
            }
        } else if (head == ".bss") {
            // Repeated .bss lines add up. They write no bytes; only the total reaches the header.
            module.bssLength += valueOf(rest.at(0), labels, line.number);
        } else if (head == ".code") {
            for (const std::string& word : rest) {
                code.push_back(static_cast<std::uint8_t>(valueOf(word, labels, line.number)));
            }
        } else {
            // One or more instructions, each with its operand.
            for (std::size_t i = first; i < line.words.size();) {
                if (line.words[i].ends_with(':')) {
                    ++i;
                    continue;
                }
                const int opcode = opcodeOf(line.words[i]);
                code.push_back(static_cast<std::uint8_t>(opcode));
                const int operandBytes = VM_OperandBytes(static_cast<std::uint8_t>(opcode));
                // Pass 1 skips the operand without checking that it is there, so this must come
                // before words[i + 1] is read.
                if (operandBytes > 0 && i + 1 >= line.words.size()) {
                    fail(line.number, line.words[i] + " needs an operand");
                }
                if (operandBytes == 4) {
                    putWord(code, valueOf(line.words[i + 1], labels, line.number));
                } else if (operandBytes == 1) {
                    // One-byte operands keep the low 8 bits of the value.
                    code.push_back(static_cast<std::uint8_t>(valueOf(line.words[i + 1], labels, line.number)));
                }
                i += operandBytes > 0 ? 2 : 1;
            }
        }
    }

    module.instructionCount = count;
    module.dataLength = static_cast<std::int32_t>(data.size());
    module.litLength = static_cast<std::int32_t>(lit.size());
    const auto codeLength = static_cast<std::int32_t>(code.size());
    // The header is eight 4-byte words, so code starts at 32 and data right after it: 10 code
    // bytes put data at 42. The literals have no offset of their own and must follow the data
    // directly.
    const bytecodeHeader_t header{VM_MAGIC,         count,           32, codeLength, 32 + codeLength, module.dataLength,
                                  module.litLength, module.bssLength};
    module.file.resize(sizeof(header));
    std::memcpy(module.file.data(), &header, sizeof(header));
    module.file.insert(module.file.end(), code.begin(), code.end());
    module.file.insert(module.file.end(), data.begin(), data.end());
    module.file.insert(module.file.end(), lit.begin(), lit.end());
    return module;
}

// Counts words from the start of the file, so word 3 is the code length. The caller must keep 4 *
// word + 4 within the file. Only the file bytes change; the module's own length fields keep their
// values.
void VM_PatchHeader(assembledModule_t& module, int word, std::int32_t value) {
    std::memcpy(module.file.data() + 4 * word, &value, 4);
}
