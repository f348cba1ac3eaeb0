// Shader texts from outside: the index and the body parser must stay inside the text.
#include "world/shader_table.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CM_IndexShaderText(text.c_str());
    cmShader_t record{};
    record.contents = CF_SOLID | CF_OPAQUE;
    CM_ParseShaderBody(&record, text.c_str());
    CM_FreeShaderTexts();
    return 0;
}
