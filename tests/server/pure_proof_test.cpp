// The pure check: a client proves the packs it runs from with sums keyed by the map's checksum feed. A true
// proof lets it play; any altered one drops it.
#include "server_fixture.h"

#include "core/files/files.h"

#include <sstream>

namespace {
inputcmd_t stand(std::int32_t time) {
    inputcmd_t cmd{};
    cmd.serverTime = time;
    return cmd;
}

// The proof an honest client makes: the packs of its two modules, then every pack sum and the digest.
struct proof_t {
    std::int32_t cgame = 0;
    std::int32_t ui = 0;
    bool marker = true;
    std::vector<std::int32_t> sums;
    std::int32_t digestChange = 0;

    std::string text(std::int32_t feed) const {
        std::ostringstream out;
        out << "cp " << cgame << " " << ui << (marker ? " @" : "");
        std::int32_t digest = feed;
        for (const std::int32_t sum : sums) {
            out << " " << sum;
            digest ^= sum;
        }
        digest ^= static_cast<std::int32_t>(sums.size());
        out << " " << (digest + digestChange);
        return out.str();
    }
};

class PureProofTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        writePack(core->gameFolder() / "zz_modules.pk3", {{modulePrefix() + "vuruvo_cgamex86.dll", "client game"},
                                                          {modulePrefix() + "vuruvo_uix86.dll", "user interface"}});
        writePack(core->gameFolder() / "zz_media.pk3", {{"textures/wall.tga", "pixels"}});
        Cvar_Assign("sv_pure", "1");
        Cvar_Assign("sv_reconnectlimit", "0");
        Cvar_Assign("vm_cgame", "0");
        Cvar_Assign("vm_ui", "0");
        startMap();
    }

    // Where the pack keeps the native modules: at its top, or in the loader's "mp/".
    virtual std::string modulePrefix() const { return ""; }

    proof_t honestProof() const {
        proof_t proof;
        EXPECT_EQ(FS_PackHoldsFile((modulePrefix() + "vuruvo_cgamex86.dll").c_str(), &proof.cgame), 1);
        EXPECT_EQ(FS_PackHoldsFile((modulePrefix() + "vuruvo_uix86.dll").c_str(), &proof.ui), 1);
        std::istringstream list(FS_PackPureSumList());
        for (std::int32_t sum = 0; list >> sum;) {
            proof.sums.push_back(sum);
        }
        EXPECT_GE(proof.sums.size(), 2u);
        return proof;
    }

    // Joins, proves and walks in: the slot's state afterwards.
    clientSlotState_t play(const proof_t& proof) {
        LoopbackClient client;
        EXPECT_TRUE(client.connect("prover"));
        client.send({});
        client.command(proof.text(sv.checksumFeed));
        std::int32_t time = sv.time;
        for (int step = 0; step < 4; ++step) {
            time += 50;
            client.send({stand(time)});
        }
        return svs.clients[0].state;
    }
};

TEST_F(PureProofTest, TheTrueProofPlaysAndEveryAlteredOneDrops) {
    // The dedicated server has no client game, yet names the pack of its clients' one as referenced.
    EXPECT_NE(std::string(Cvar_TextOf("sv_referencedPakNames")).find("zz_modules"), std::string::npos);
    EXPECT_EQ(std::string(Cvar_TextOf("sv_referencedPakNames")).find("zz_media"), std::string::npos);
    const proof_t honest = honestProof();
    EXPECT_EQ(play(honest), CS_ACTIVE);
    EXPECT_EQ(svs.clients[0].pureAuthentic, 1);
    SV_EvictClient(&svs.clients[0], "next");
    svs.clients[0].state = CS_FREE;

    std::vector<std::pair<std::string, proof_t>> altered;
    altered.emplace_back("another client game", honest);
    altered.back().second.cgame += 1;
    altered.emplace_back("another interface", honest);
    altered.back().second.ui ^= 0x100;
    altered.emplace_back("no marker", honest);
    altered.back().second.marker = false;
    altered.emplace_back("a wrong digest", honest);
    altered.back().second.digestChange = 1;
    altered.emplace_back("a pack the server lacks", honest);
    altered.back().second.sums.push_back(honest.sums.front() ^ 0x5a5a5a5a);
    altered.emplace_back("one pack twice", honest);
    altered.back().second.sums.push_back(honest.sums.front());
    altered.emplace_back("no packs at all", honest);
    altered.back().second.sums.clear();
    for (const auto& [what, proof] : altered) {
        EXPECT_LE(play(proof), CS_ZOMBIE) << what;
        svs.clients[0].state = CS_FREE;
    }
}
class PureProofInMpTest : public PureProofTest {
protected:
    std::string modulePrefix() const override { return "mp/"; }
};

TEST_F(PureProofInMpTest, ModulesInTheLoadersFolderProveToo) {
    EXPECT_EQ(play(honestProof()), CS_ACTIVE);
    EXPECT_EQ(svs.clients[0].pureAuthentic, 1);
}

// A game folder of loose files only: the server publishes no pure list, so its clients search their own
// folders freely and their proofs name no pack. The server must let them play rather than evict each one.
TEST_F(ServerTest, APureServerWithoutPacksLetsItsClientsPlay) {
    Cvar_Assign("sv_pure", "1");
    startMap();
    EXPECT_STREQ(Cvar_TextOf("sv_paks"), "");
    LoopbackClient client;
    ASSERT_TRUE(client.connect("loose"));
    client.send({});
    const std::int32_t digest = sv.checksumFeed; // no pack sums: feed ^ 0
    client.command("cp @ " + std::to_string(digest));
    std::int32_t time = sv.time;
    for (int step = 0; step < 4; ++step) {
        time += 50;
        client.send({stand(time)});
    }
    EXPECT_EQ(svs.clients[0].state, CS_ACTIVE);
}
} // namespace
