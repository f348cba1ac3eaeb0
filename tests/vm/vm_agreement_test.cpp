// Generated programs give the same result and data in the reference model, the interpreter and, where the
// host runs it, compiled code.
#include "vm_fixture.h"

#include "core/vm/vm_local.h"
#include "support/bytecode_reference.h"

#include <random>
#include <sstream>

namespace {
// Builds random bytecode programs as assembler text, one per seed, and checks the engines' return
// value and data bytes against the model's. The generator writes the statements first, collecting
// jump table labels on the way, then puts entry code, two small functions and data around them.
// Jumps go only forward and stores to variables stay below the tables, so a program ends with its
// tables intact. The fixture runs the module and answers its system calls.
constexpr int GLOBAL_WORDS = 64;        // data words 0..63 are the program's variables
constexpr std::int32_t TABLES = 4 * 64; // jump tables follow, four words each
constexpr int MAX_TABLES = 16;

class programGenerator_t {
public:
    explicit programGenerator_t(std::uint32_t seed) : random_(seed) {}

    std::string generate() {
        // The body comes before the surrounding text, because statement() fills tables_, which the
        // data section then lists.
        std::ostringstream body;
        const int statements = 10 + pick(40);
        for (int i = 0; i < statements; ++i) {
            statement(body);
        }
        std::ostringstream text;
        // Argument words start 8 bytes above the frame, so with a 64-byte frame the command is
        // local 72 and the next word local 76. Command 0 falls through into the body.
        text << "main: enter 64\nlocal 72 load4 const 1 eq @nested\n" << body.str();
        // The result is a sum of every fifth variable: the first load leaves a value and the 12
        // others add to it, so leave finds exactly one.
        for (int g = 0; g < GLOBAL_WORDS; g += 5) {
            text << "const " << 4 * g << " load4" << (g > 0 ? " add" : "") << "\n";
        }
        text << "leave 64\n";
        text << "nested: local 76 load4 const 5 add leave 64\n";
        text << "helper: enter 16 local 24 load4 const 7 muli const 3 add leave 16\n";
        text << cases_.str();
        text << ".data";
        for (int g = 0; g < GLOBAL_WORDS; ++g) {
            text << " " << static_cast<std::int32_t>(random_());
        }
        for (const std::string& table : tables_) {
            text << " " << table;
        }
        text << "\n.bss 64\n";
        return text.str();
    }

private:
    // The standard fixes mt19937's sequence but not that of its distributions, so a plain modulo
    // gives a seed the same program on every host. n must be above zero.
    int pick(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }
    std::int32_t global() { return 4 * pick(GLOBAL_WORDS); }
    std::string label() { return "L" + std::to_string(labels_++); }

    // Leaves exactly one value on the operand stack. From depth 3 on only the three leaf kinds are
    // picked, which ends the recursion.
    void expression(std::ostream& out, int depth) {
        const int kind = depth >= 3 ? pick(3) : pick(7);
        switch (kind) {
        case 0: out << "const " << static_cast<std::int32_t>(random_() % 2000) - 1000 << " "; return;
        case 1: out << "const " << global() << " load4 "; return;
        case 2: out << "local 32 load4 "; return;
        case 3: {
            static const char* unary[] = {"negi", "bcom", "sex8", "sex16"};
            expression(out, depth + 1);
            out << unary[pick(4)] << " ";
            return;
        }
        case 4: {
            static const char* divide[] = {"divi", "modi", "divu", "modu"};
            expression(out, depth + 1);
            // A constant divisor from 1 to 100 rules out division by zero and 0x80000000 / -1,
            // which end in an error and give no result to compare.
            out << "const " << 1 + pick(100) << " " << divide[pick(4)] << " ";
            return;
        }
        default: {
            static const char* binary[] = {"add", "sub", "muli", "mulu", "band", "bor", "bxor", "lsh", "rshi", "rshu"};
            expression(out, depth + 1);
            expression(out, depth + 1);
            out << binary[pick(10)] << " ";
        }
        }
    }

    // Each statement leaves the operand stack as it found it, so statements can follow each other
    // in any order.
    void statement(std::ostream& out) {
        switch (pick(12)) {
        case 0:
            out << "local 32 ";
            expression(out, 0);
            out << "store4\n";
            break;
        case 1: out << "local 32 local 32 load4 const " << pick(3) << (pick(2) ? " add" : " sub") << " store4\n"; break;
        case 2: {
            const std::int32_t g = global();
            out << "const " << g << " const " << g << " load4 const " << 1 + pick(9) << (pick(2) ? " add" : " sub")
                << " store4\n";
            break;
        }
        case 3:
            out << "const " << global() + 1 << " ";
            expression(out, 1);
            out << "store1\n";
            break;
        case 4:
            out << "const " << global() + 2 << " ";
            expression(out, 1);
            out << "store2 const " << global() << " const " << global() + 1 << " load1 const " << global() + 2
                << " load2 add store4\n";
            break;
        case 5:
            out << "const " << global() << " ";
            expression(out, 1);
            out << "arg 8 const @helper call store4\n";
            break;
        case 6:
            out << "const " << global() << " ";
            expression(out, 1);
            // A call to -1 is system call 0. The call to -2 in the next case is number 1, which
            // moduleTrap answers by entering this module again.
            out << "arg 8 const -1 call store4\n";
            break;
        case 7:
            out << "const " << global() << " ";
            expression(out, 1);
            out << "arg 8 const -2 call store4\n";
            break;
        case 8: {
            if (static_cast<int>(tables_.size()) / 4 >= MAX_TABLES) {
                break;
            }
            // Each earlier table took four entries, so the second one starts at 256 + 4 * 4 = 272.
            const std::int32_t table = TABLES + 4 * static_cast<std::int32_t>(tables_.size());
            const std::string join = label();
            expression(out, 1);
            out << "const 3 band const 4 muli const " << table << " add load4 jump\n";
            for (int k = 0; k < 4; ++k) {
                const std::string name = label();
                tables_.push_back("@" + name);
                out << name << ": const " << global() << " const " << 11 * (k + 1) << " store4 const @" << join
                    << " jump\n";
            }
            out << join << ":\n";
            break;
        }
        case 9:
            out << "const " << global() << " ";
            expression(out, 1);
            // 3 becomes 4.75 and then 4. Values beyond the integer range occur too: 2000000000 is
            // about 3e9 before cvfi, and the engines must convert that alike.
            out << "cvif const 1.5f mulf const 0.25f addf cvfi store4\n";
            break;
        case 10: {
            static const char* compare[] = {"eq", "ne", "lti", "lei", "gti", "gei", "ltu", "leu", "gtu", "geu"};
            const std::string skip = label();
            expression(out, 1);
            expression(out, 1);
            out << compare[pick(10)] << " @" << skip << " const " << global() << " const 5 store4\n" << skip << ":\n";
            break;
        }
        default: {
            const int from = pick(4), to = (from + 1 + pick(3)) % 4; // distinct 16-word blocks
            // The blocks never overlap, so the order of copying cannot matter: from 3 with a pick
            // of 2 gives (3 + 1 + 2) % 4 = 2. A full copy into block 3 ends at byte 256, just
            // before the tables.
            out << "const " << 64 * to << " const " << 64 * from << " block_copy " << 4 * (1 + pick(16)) << "\n";
        }
        }
    }

    std::mt19937 random_;
    int labels_ = 0;
    std::vector<std::string> tables_;
    std::ostringstream cases_;
};
} // namespace

class VmAgreementTest : public VmTest {
protected:
    std::intptr_t moduleTrap(vm_t* vm, std::intptr_t* args) {
        if (args[0] == 0) {
            return static_cast<std::int32_t>(args[1]) * 3 + 1;
        }
        return callVm(vm, 1, args[1]);
    }

    // Result and data of one engine, for comparison with the model.
    std::pair<std::int32_t, std::vector<std::uint8_t>> runEngine(const assembledModule_t& module, std::int32_t mode,
                                                                 const std::string& name, std::int32_t a1) {
        vm_t* vm = load(module, mode, name);
        EXPECT_NE(vm, nullptr);
        // The handler needs this vm for the nested entry, so it is set anew for each engine before
        // the call.
        onTrap = [this, vm](std::intptr_t* args) { return moduleTrap(vm, args); };
        const auto result = static_cast<std::int32_t>(callVm(vm, 0, a1));
        return {result, std::vector<std::uint8_t>(vm->dataBase, vm->dataBase + vm->dataSize)};
    }
};

TEST_F(VmAgreementTest, GeneratedProgramsAgreeWithTheReferenceModel) {
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string source = programGenerator_t(seed).generate();
        const assembledModule_t module = VM_Assemble(source);
        const std::int32_t a1 = static_cast<std::int32_t>(seed * 7919);
        const referenceRun_t expected = VM_ReferenceRun(module.file, 0, {a1});
        ASSERT_TRUE(expected.result.has_value()) << source;
        // Leaves out the rest of the model's image. Vector equality compares lengths too, so an
        // engine's dataSize has to equal this sum.
        const std::vector<std::uint8_t> data(expected.image.begin(), expected.image.begin() + module.dataLength +
                                                                         module.litLength + module.bssLength);
        VM_ReleaseAll();
        const auto interpreted = runEngine(module, VMLOAD_INTERPRETED, "interpreted", a1);
        EXPECT_EQ(interpreted.first, *expected.result) << source;
        EXPECT_EQ(interpreted.second, data);
        // Without this check a host that cannot run generated code would only repeat the
        // interpreter's run.
        if (VM_CanRunCompiled()) {
            const auto compiled = runEngine(module, VMLOAD_COMPILED, "compiled", a1);
            EXPECT_EQ(compiled.first, *expected.result) << source;
            EXPECT_EQ(compiled.second, data);
        }
    }
}
