// The engine's wire format against the vectors of tests/e2e/wire_model.py, a separate implementation.
#include "core/net/bitmsg.h"
#include "core/net/delta.h"
#include "core/net/huffman.h"
#include "core/net/netaddr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns two hex digits at a time into one byte, so "0aff" gives 0x0a, 0xff. A lone "-" stands for
// no bytes: vectors() splits its lines at white space, where a field left blank would vanish and
// shift the columns after it. An odd last digit is dropped.
Bytes unhex(const std::string& text) {
    Bytes bytes;
    if (text == "-") {
        return bytes;
    }
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

template <typename T>
T record(const std::string& text) {
    // The text is the memory image of the struct. A wrong length fails the test but does not stop
    // it, so the copy takes the smaller of the two sizes and leaves the rest of the value zero.
    const Bytes bytes = unhex(text);
    EXPECT_EQ(bytes.size(), sizeof(T));
    T value{};
    std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof(T)));
    return value;
}

// Gives the rows of one kind, split into words. The kind itself stays in row[0], so a row's data
// starts at row[1].
std::vector<std::vector<std::string>> vectors(const std::string& kind) {
    const char* source = std::getenv("VV_SOURCE_DIR");
    const std::string path = std::string(source ? source : ".") + "/tests/e2e/data/wire_vectors.txt";
    std::ifstream file(path);
    EXPECT_TRUE(file.good()) << path;
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string word; words >> word;) {
            row.push_back(word);
        }
        if (!row.empty() && row[0] == kind) {
            rows.push_back(row);
        }
    }
    // Without this check a kind missing from the file would pass, as the caller's loop would run
    // zero times.
    EXPECT_FALSE(rows.empty()) << kind;
    return rows;
}

// A bit-mode message that checks the written bits against a vector.
struct Written {
    // The message writes into this storage through the pointer taken in the constructor. A copied
    // Written would go on writing into the first one's buffer, so use each where it is made.
    Bytes buffer = Bytes(16384);
    bitmsg_t msg{};
    Written() { MSG_SetBuffer(&msg, buffer.data(), static_cast<int>(buffer.size())); }
    void expect(const std::string& bits, const std::string& bytes) const {
        EXPECT_EQ(msg.bit, std::stoi(bits));
        const Bytes expected = unhex(bytes);
        // When no bit was written the size counts as 0 whatever curSize holds, and the vector must
        // then give "-" for its bytes.
        const int size = msg.bit == 0 ? 0 : msg.curSize;
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + size), expected);
    }
};

// The checked-in vectors are what the model writes today.
TEST(WireModel, VectorsAreCurrent) {
    if (std::system("python3 --version > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const char* source = std::getenv("VV_SOURCE_DIR");
    // Fatal here, unlike the fallback to "." in vectors(), because the pointer is joined into
    // strings below and a null one would be undefined behaviour.
    ASSERT_NE(source, nullptr);
    const std::string fresh = (std::filesystem::temp_directory_path() / "vv_wire_vectors.txt").string();
    const std::string command = std::string("python3 ") + source + "/tests/e2e/wire_model.py > " + fresh;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream a(fresh), b(std::string(source) + "/tests/e2e/data/wire_vectors.txt");
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    const std::string generated((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    const std::string kept((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    EXPECT_EQ(generated, kept);
    std::filesystem::remove(fresh);
}

TEST(WireModel, CodeTable) {
    const huffcode_t* codes = MSG_HuffmanCodes();
    for (const auto& row : vectors("code")) {
        const int symbol = std::stoi(row[1]);
        std::string text;
        // Reads the code from its lowest bit up, so the first character is bit 0: length 3 with
        // bits 011 in binary gives the text "110".
        for (int i = 0; i < codes[symbol].length; ++i) {
            text += (codes[symbol].bits >> i) & 1 ? '1' : '0';
        }
        EXPECT_EQ(text, row[2]) << symbol;
    }
}

TEST(WireModel, ConnectionlessData) {
    for (const auto& row : vectors("connectionless")) {
        const Bytes data = unhex(row[1]);
        peeraddr_t to{};
        to.type = ADR_LOOPBACK;
        // The client side sends over loopback and the server side takes the packet back. What
        // arrives is compared with row[2], the expected wire form, and not with the data that went
        // in.
        NET_SendConnectionlessData(SIDE_CLIENT, to, data.data(), static_cast<int>(data.size()));
        Bytes received(MAX_MSGLEN);
        bitmsg_t msg;
        MSG_SetRawBuffer(&msg, received.data(), MAX_MSGLEN);
        peeraddr_t from;
        ASSERT_TRUE(NET_TakeLoopbackPacket(SIDE_SERVER, &from, &msg));
        EXPECT_EQ(Bytes(received.begin(), received.begin() + msg.curSize), unhex(row[2]));
    }
}

TEST(WireModel, EntityDeltas) {
    for (const auto& row : vectors("entity")) {
        const auto from = record<entstate_t>(row[1]);
        const auto to = record<entstate_t>(row[2]);
        Written w;
        MSG_WriteDeltaEntity(&w.msg, &from, &to, row[3] == "1");
        w.expect(row[4], row[5]);
        // A delta that wrote no bits has nothing to read back, so the round trip is left out for
        // it.
        if (w.msg.bit > 0) {
            w.msg.bit = 0;
            w.msg.readCount = 0;
            entstate_t out;
            // The first ten bits are read while the arguments are evaluated, so the delta reader
            // starts behind them.
            MSG_GetDeltaEntity(&w.msg, &from, &out, MSG_GetBits(&w.msg, 10));
            // Changed floats equal to zero arrive as the word 0.
            entstate_t expected = to;
            for (const deltafield_t& field : entityDeltaFields) {
                float value;
                const auto* toBytes = reinterpret_cast<const std::uint8_t*>(&to) + field.offset;
                const auto* fromBytes = reinterpret_cast<const std::uint8_t*>(&from) + field.offset;
                std::memcpy(&value, toBytes, 4);
                // Fields with bits 0 are the floats. Negative zero compares equal to 0.0f but its
                // word is 0x80000000, so a field changed to it must be expected as four zero
                // bytes, or the memcmp below would fail. An unchanged field keeps its word, sign
                // included.
                if (field.bits == 0 && value == 0.0f && std::memcmp(toBytes, fromBytes, 4) != 0) {
                    std::memset(reinterpret_cast<std::uint8_t*>(&expected) + field.offset, 0, 4);
                }
            }
            EXPECT_EQ(std::memcmp(&out, &expected, sizeof(out)), 0);
        }
    }
}

TEST(WireModel, PlayerDeltas) {
    for (const auto& row : vectors("player")) {
        const auto from = record<plstate_t>(row[1]);
        const auto to = record<plstate_t>(row[2]);
        Written w;
        // Only the writing side is checked for player states; nothing is decoded again.
        MSG_WritePlayerStateDelta(&w.msg, &from, &to);
        w.expect(row[3], row[4]);
    }
}

TEST(WireModel, InputCmdDeltas) {
    for (const auto& row : vectors("cmd")) {
        // Goes through stoul because stoi throws above 2147483647; 4294967295 becomes the key -1.
        const auto key = static_cast<std::int32_t>(std::stoul(row[1]));
        const auto from = record<inputcmd_t>(row[2]);
        const auto to = record<inputcmd_t>(row[3]);
        Written w;
        MSG_WriteInputCmdDelta(&w.msg, key, &from, &to);
        w.expect(row[4], row[5]);
        w.msg.bit = 0;
        w.msg.readCount = 0;
        inputcmd_t out;
        // Reading takes the same key and the same base command as writing did, after both read
        // positions were set back to the start.
        MSG_GetInputCmdDelta(&w.msg, key, &from, &out);
        EXPECT_EQ(out.serverTime, to.serverTime);
        EXPECT_EQ(out.forwardmove, to.forwardmove);
        EXPECT_EQ(out.weapon, to.weapon);
        // Only the low 16 bits of an angle are compared, so -1 and 65535 count as equal.
        EXPECT_EQ(out.angles[0] & 0xFFFF, to.angles[0] & 0xFFFF);
    }
}

} // namespace
