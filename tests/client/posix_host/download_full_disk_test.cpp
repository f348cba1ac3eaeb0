// A download that cannot be written (a full disk) fails with a message and never takes the pack's name,
// whether the write fails at once or only when the last bytes are flushed as the file closes.
#include "client/client_fixture.h"

#include "client/client_parse.h"
#include "client/download.h"
#include "core/console/cvar.h"
#include "core/net/bitmsg.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using clienttest::ClientTest;

namespace {

class FullDiskDownload : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        Cvar_Get("cl_running", "1", 0);
        clDownload = {};
        cls.state = CP_CONNECTED;
    }
    void TearDown() override {
        CL_AbortDownload();
        ClientTest::TearDown();
    }

    void block(int number, const std::vector<std::uint8_t>& data, std::int32_t size = -2) {
        static std::uint8_t buffer[MAX_MSGLEN];
        bitmsg_t msg;
        MSG_SetBuffer(&msg, buffer, sizeof(buffer));
        MSG_PutLong(&msg, clConn.reliableSequence);
        MSG_PutByte(&msg, svc_download);
        MSG_PutShort(&msg, number);
        if (size != -2) {
            MSG_PutLong(&msg, size);
        }
        MSG_PutShort(&msg, static_cast<int>(data.size()));
        MSG_PutBlock(&msg, data.data(), static_cast<int>(data.size()));
        MSG_PutByte(&msg, svc_end);
        MSG_StartRawRead(&msg);
        CL_ParseServerMessage(&msg);
    }
    std::filesystem::path homeFile(const char* name) const { return environment.gameFolder().parent_path() / name; }
    static std::string contents(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(FullDiskDownload, TheOlderPackStaysAndTheFailureIsReported) {
    // A small file sits in the stream's buffer until the close; a large one may fail at a write.
    for (const std::size_t size : {std::size_t{600}, std::size_t{30000}}) {
        SCOPED_TRACE(size);
        const std::filesystem::path pack = homeFile("base/pak7.pk3");
        const std::filesystem::path aside = homeFile("base/pak7.pk3.tmp");
        std::ofstream(pack, std::ios::binary) << "the older pack";
        std::filesystem::remove(aside);
        std::filesystem::create_symlink("/dev/full", aside);

        std::strcpy(clDownload.downloadList, "@base/pak7.pk3@base/pak7.pk3");
        CL_NextDownload();
        const std::vector<std::uint8_t> data(size, 0x5a);
        try {
            block(0, data, static_cast<std::int32_t>(size));
            block(1, {});
            ADD_FAILURE() << "the download was reported complete";
        } catch (const ErrorUnwind&) {
        }
        EXPECT_EQ(contents(pack), "the older pack");
        EXPECT_FALSE(std::filesystem::is_symlink(pack));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(aside)));
        EXPECT_STREQ(Cvar_TextOf("cl_downloadName"), "");
        CL_AbortDownload();
    }
}

} // namespace
