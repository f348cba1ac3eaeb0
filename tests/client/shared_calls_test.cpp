// The calls that the game, the client game and the menus number alike, made from bytecode through each of
// the three dispatchers: each must give the same answer, and the right one when a module hands the same memory
// as input and output. The expected values are worked out here by plain formulas in double precision.
#include "client_fixture.h"
#include "module_probe.h"

#include "server/server.h"

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <tuple>

// The server game's dispatcher, which the server keeps to itself.
std::intptr_t SV_DispatchGameTrap(std::intptr_t* args);

namespace {

using namespace moduletest;

using matrix_t = std::array<std::array<double, 3>, 3>;
using vector_t = std::array<double, 3>;

matrix_t Product(const matrix_t& a, const matrix_t& b) {
    matrix_t out{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) {
                out[i][j] += a[i][k] * b[k][j];
            }
        }
    }
    return out;
}

// The unit vector along the source's shortest axis (below 1), with the source's direction taken off.
vector_t Perpendicular(const vector_t& src) {
    int axis = 0;
    double smallest = 1.0;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(src[i]) < smallest) {
            axis = i;
            smallest = std::fabs(src[i]);
        }
    }
    const double squared = src[0] * src[0] + src[1] * src[1] + src[2] * src[2];
    vector_t out{};
    for (int i = 0; i < 3; ++i) {
        out[i] = (i == axis ? 1.0 : 0.0) - src[axis] * src[i] / (squared * squared);
    }
    const double length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    for (double& c : out) {
        c /= length;
    }
    return out;
}

vector_t Forward(const vector_t& angles) {
    const double pitch = angles[0] * std::numbers::pi / 180.0;
    const double yaw = angles[1] * std::numbers::pi / 180.0;
    return {std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), -std::sin(pitch)};
}

// Floats of the module's memory read and written as doubles.
void PutFloats(const ProbeModule& module, std::int32_t address, const double* values, int count) {
    for (int i = 0; i < count; ++i) {
        const auto f = static_cast<float>(values[i]);
        std::memcpy(module.at(address + 4 * i), &f, 4);
    }
}
void GetFloats(const ProbeModule& module, std::int32_t address, double* values, int count) {
    for (int i = 0; i < count; ++i) {
        float f = 0.0f;
        std::memcpy(&f, module.at(address + 4 * i), 4);
        values[i] = f;
    }
}
void PutMatrix(const ProbeModule& module, std::int32_t address, const matrix_t& m) {
    PutFloats(module, address, m[0].data(), 3);
    PutFloats(module, address + 12, m[1].data(), 3);
    PutFloats(module, address + 24, m[2].data(), 3);
}
matrix_t GetMatrix(const ProbeModule& module, std::int32_t address) {
    matrix_t m{};
    for (int row = 0; row < 3; ++row) {
        GetFloats(module, address + 12 * row, m[row].data(), 3);
    }
    return m;
}
void PutVector(const ProbeModule& module, std::int32_t address, const vector_t& v) {
    PutFloats(module, address, v.data(), 3);
}
vector_t GetVector(const ProbeModule& module, std::int32_t address) {
    vector_t v{};
    GetFloats(module, address, v.data(), 3);
    return v;
}

constexpr std::int32_t MATRIX_A = PROBE_SCRATCH;
constexpr std::int32_t MATRIX_B = MATRIX_A + 36;
constexpr std::int32_t MATRIX_C = MATRIX_B + 36;

class SharedCallTest : public clienttest::ClientTest {
protected:
    struct dispatcher_t {
        const char* module;
        vmTrapHandler_t handler;
    };
    static constexpr dispatcher_t DISPATCHERS[] = {
        {"vuruvo_game", SV_DispatchGameTrap},
        {"vuruvo_cgame", CL_DispatchCgameTrap},
        {"vuruvo_ui", CL_DispatchUITrap},
    };

    ProbeModule& probe(const dispatcher_t& d) {
        probe_.reset();
        ProbeModule& module = probe_.emplace(environment.gameFolder(), d.module, d.handler);
        EXPECT_NE(module.vm, nullptr) << d.module;
        return module;
    }
    void TearDown() override {
        probe_.reset();
        ClientTest::TearDown();
    }

    std::optional<ProbeModule> probe_;
};

TEST_F(SharedCallTest, MatrixProductsAreTrueWhenTheProductOverwritesAnInput) {
    const matrix_t a = {{{1, 2, 3}, {0, 1, 4}, {5, 6, 0}}};
    const matrix_t b = {{{-2, 1, 0.5}, {3, 0, 1}, {1, -1, 2}}};
    struct case_t {
        const char* name;
        std::int32_t left, right, out;
        matrix_t expected;
    };
    const case_t cases[] = {
        {"three matrices", MATRIX_A, MATRIX_B, MATRIX_C, Product(a, b)},
        {"into the left one", MATRIX_A, MATRIX_B, MATRIX_A, Product(a, b)},
        {"into the right one", MATRIX_A, MATRIX_B, MATRIX_B, Product(a, b)},
        {"a square into itself", MATRIX_A, MATRIX_A, MATRIX_A, Product(a, a)},
    };
    for (const dispatcher_t& d : DISPATCHERS) {
        ProbeModule& module = probe(d);
        for (const case_t& c : cases) {
            PutMatrix(module, MATRIX_A, a);
            PutMatrix(module, MATRIX_B, b);
            EXPECT_EQ(module.call(107, {Addr(c.left), Addr(c.right), Addr(c.out)}), 0);
            const matrix_t got = GetMatrix(module, c.out);
            for (int i = 0; i < 9; ++i) {
                EXPECT_NEAR(got[i / 3][i % 3], c.expected[i / 3][i % 3], 1e-5) << d.module << ", " << c.name;
            }
        }
    }
}

TEST_F(SharedCallTest, VectorCallsWriteOverTheirOwnInput) {
    // A unit source, a source along an axis and one with no component below 1.
    const vector_t sources[] = {{0.6, 0.8, 0.0}, {0.0, 0.0, 1.0}, {2.0, 3.0, 6.0}};
    const vector_t angles[] = {{30.0, 45.0, 0.0}, {-90.0, 0.0, 0.0}, {0.0, 270.0, 10.0}};
    for (const dispatcher_t& d : DISPATCHERS) {
        ProbeModule& module = probe(d);
        for (const vector_t& source : sources) {
            PutVector(module, MATRIX_A, source);
            module.call(109, {Addr(MATRIX_A), Addr(MATRIX_A)});
            const vector_t got = GetVector(module, MATRIX_A);
            const vector_t expected = Perpendicular(source);
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(got[i], expected[i], 1e-5) << d.module << " perpendicular of " << source[0];
            }
        }
        for (const vector_t& turn : angles) {
            PutVector(module, MATRIX_A, turn);
            module.call(108, {Addr(MATRIX_A), Addr(MATRIX_A), Int(0), Int(0)});
            const vector_t got = GetVector(module, MATRIX_A);
            const vector_t expected = Forward(turn);
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(got[i], expected[i], 1e-5) << d.module << " forward of " << turn[1];
            }
        }
        // A missing matrix is the module's mistake, not a write through address 0.
        EXPECT_THROW(module.call(107, {Addr(MATRIX_A), Int(0), Addr(MATRIX_C)}), ErrorUnwind) << d.module;
        EXPECT_THROW(module.call(109, {Int(0), Addr(MATRIX_A)}), ErrorUnwind) << d.module;
    }
}

TEST_F(SharedCallTest, ScalarsAndCopiesAgreeAcrossTheModules) {
    const auto bits = [](float f) { return std::bit_cast<std::int32_t>(f); };
    const auto rounded = [](double v) { return std::bit_cast<std::int32_t>(static_cast<float>(v)); };
    const float big = 1.0e6f;
    const float x = 0.7f;
    const float y = -2.25f;
    struct case_t {
        int number;
        std::vector<word_t> words;
        std::int32_t expected;
    };
    const std::vector<case_t> cases = {
        {103, {Flt(big)}, rounded(std::sin(static_cast<double>(big)))},
        {104, {Flt(x)}, rounded(std::cos(static_cast<double>(x)))},
        {105, {Flt(y), Flt(-x)}, rounded(std::atan2(static_cast<double>(y), static_cast<double>(-x)))},
        {106, {Flt(2.0f)}, rounded(std::sqrt(2.0))},
        {110, {Flt(y)}, bits(-3.0f)},
        {111, {Flt(y)}, bits(-2.0f)},
        {111, {Flt(-0.5f)}, bits(-0.0f)},
        {112, {Int(1)}, 0},
    };
    for (const dispatcher_t& d : DISPATCHERS) {
        ProbeModule& module = probe(d);
        for (const case_t& c : cases) {
            EXPECT_EQ(static_cast<std::int32_t>(module.call(c.number, c.words)), c.expected)
                << d.module << ", call " << c.number;
        }
        // Copies one byte on and one byte back inside the same text, and a copy of no bytes to address 0.
        for (const auto& [to, from, expected] : {std::tuple{1, 0, "aabcdefg"}, std::tuple{0, 1, "bcdefgh\0"}}) {
            const std::int32_t text = module.put("abcdefgh");
            module.call(101, {Addr(text + to), Addr(text + from), Int(7)});
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(module.at(text)), 8).substr(0, 7),
                      std::string(expected, 8).substr(0, 7))
                << d.module;
        }
        EXPECT_EQ(module.call(100, {Int(0), Int(1), Int(0)}), 0) << d.module;
        const std::int32_t copy = module.put("xxxxxxxx");
        const std::int32_t source = module.put("abc");
        EXPECT_EQ(module.call(102, {Addr(copy), Addr(source), Int(6)}), copy) << d.module;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(module.at(copy)), 8), std::string("abc\0\0\0xx", 8))
            << d.module;
    }
}

} // namespace
