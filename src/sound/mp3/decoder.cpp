// The decoder's entry points: initialisation by layer, the info report and one frame's decode.
#include "sound/mp3/mp3_internal.h"

mp3decstate_t mp3DefaultState{};
mp3decstate_t* mp3CurrentState = &mp3DefaultState;
int mp3CountOnly = 0;
const std::uint8_t* mp3InputEnd = nullptr;
mp3decinfo_t mp3Info{};

const mp3decoderapi_t mp3DecoderApi[2] = {{&MP3Dec_Init, &MP3Dec_GetInfo, &MP3Dec_DecodeFrame}, {}};

// conversion packs two settings: bit 3 asks for 8-bit output and the low two bits are the channel
// code, so 9 gives eightBit 1 and channelCode 1.
mp3initparams_t MP3Dec_InitParams(int reduction, int conversion, int frequencyLimit) {
    mp3initparams_t p{};
    p.reduction = reduction < 0 ? 0 : (reduction > 2 ? 2 : reduction);
    p.frequencyLimit = frequencyLimit < 1000 ? 1000 : frequencyLimit;
    p.eightBit = (conversion >> 3) & 1;
    p.channelCode = conversion & 3;
    return p;
}

// A subband is rate / 64 Hz wide, so the limit is frequencyLimit * 64 / rate, rounded to nearest
// and then capped. For 20000 Hz at 44100 that is 1302050 / 44100 = 29, under the cap of 31.
// Reductions 0, 1 and 2 cap at 31, 15 and 8.
int MP3Dec_SubbandLimit(int frequencyLimit, int rate, int reduction) {
    if (rate <= 0) {
        return 0; // the reserved rate index: nothing will decode anyway
    }
    const std::int64_t limit = (static_cast<std::int64_t>(frequencyLimit) * 64 + rate / 2) / rate;
    int cap = 32 >> reduction;
    if (cap > 8) {
        --cap;
    }
    return limit < cap ? static_cast<int>(limit) : cap;
}

// Reads outputValues from the current state, so an init must store that field before calling here.
void MP3Dec_SetInfo(int channels, int rate, int reduction, int eightBit, int frameBytes) {
    const mp3decstate_t& state = *mp3CurrentState;
    mp3Info.channels = channels;
    mp3Info.valuesPerFrame = state.outputValues;
    mp3Info.sampleRate = rate >> reduction;
    mp3Info.bitsPerSample = eightBit ? 8 : 16;
    mp3Info.frameBytes = frameBytes;
    mp3Info.type = 0;
}

int MP3Dec_Init(const mp3header_t& header, int frameBytes, int reduction, int transform, int conversion,
                int frequencyLimit) {
    (void)transform; // accepted for the caller's convenience; it selects nothing
    const mp3initparams_t params = MP3Dec_InitParams(reduction, conversion, frequencyLimit);
    // The option codes run against the layer numbers. The default case also receives the reserved
    // code 0, which the Layer II init refuses.
    switch (header.option) {
    case 3: return MP3Dec_LayerIInit(header, frameBytes, params);
    case 1: return MP3Dec_LayerIIIInit(header, frameBytes, params);
    default: return MP3Dec_LayerIIInit(header, frameBytes, params);
    }
}

void MP3Dec_GetInfo(mp3decinfo_t& info) {
    info = mp3Info;
}

mp3decresult_t MP3Dec_DecodeFrame(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* inEnd) {
    mp3decstate_t& state = *mp3CurrentState;
    if (state.mp3LayerDecode == nullptr || in == nullptr || inEnd - in < 4) {
        return {0, 0}; // a record never initialised, or no room for a header
    }
    mp3InputEnd = inEnd;
    return state.mp3LayerDecode(in, out);
}
