// What the decoder's parts share among themselves: process-wide working state, the tables, and the steps one
// part calls in another. Nothing outside src/sound/mp3 includes this.
#pragma once

#include "sound/mp3/mp3dec.h"

#include <cstdint>

// The parts of a conversion code and the frequency limit, after the steps common to every layer's set-up.
struct mp3initparams_t {
    int reduction;      // 0..2
    int eightBit;       // 1 for 8-bit unsigned output
    int channelCode;    // 0 keep, 1 mix to one, 2 left, 3 right
    int frequencyLimit; // Hz, at least 1000
};

// End of the input given to the frame being decoded: every read of a frame stays below it.
extern const std::uint8_t* mp3InputEnd;
// What the most recent MP3Dec_Init reported, whichever record it worked on.
extern mp3decinfo_t mp3Info;

// Sample rates as rate / 50, [ver_bit][sr_index]; the reserved index 3 holds -999.
extern const int mp3RateDiv50[2][4];
// Bitrates in kbit/s, [layer I, II, III][ver_bit][br_index]; 0 for free format and the forbidden index 15.
extern const int mp3Bitrates[3][2][16];

// Splits and clamps the arguments shared by the three layer initialisations.
mp3initparams_t MP3Dec_InitParams(int reduction, int conversion, int frequencyLimit);
// Subbands worth decoding below frequencyLimit at rate Hz: at most 31, 15 or 8 by reduction.
int MP3Dec_SubbandLimit(int frequencyLimit, int rate, int reduction);
// Fills the process-wide info from the current record's output variant.
void MP3Dec_SetInfo(int channels, int rate, int reduction, int eightBit, int frameBytes);

int MP3Dec_LayerIInit(const mp3header_t& header, int frameBytes, const mp3initparams_t& params);
int MP3Dec_LayerIIInit(const mp3header_t& header, int frameBytes, const mp3initparams_t& params);
int MP3Dec_LayerIIIInit(const mp3header_t& header, int frameBytes, const mp3initparams_t& params);

// Synthesis: zeroes both rings and positions of the record.
void MP3Dec_SynthInit(mp3decstate_t& state);
// The Layer I/II synthesis routine for the width, reduction and k (0 single channel, else channel code + 1).
mp3SynthBlocks_t MP3Dec_SelectSynth(int eightBit, int reduction, int k);
// The Layer III synthesis routine for the width, reduction and output channels (1 or 2).
mp3SynthGranule_t MP3Dec_SelectL3Synth(int eightBit, int reduction, int outputChannels);

// Builds the DCT coefficient table once and returns it (31 floats: c16, c8, c4, c2, c1).
const float* MP3Dec_DctCoefTable();
// The 264-float synthesis window W.
const float* MP3Dec_SynthWindowTable();
