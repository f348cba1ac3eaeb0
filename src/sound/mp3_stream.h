// The MP3 stream layer between the sound system and the decoder (sound-system private).
#pragma once

#include "sound/mp3/mp3dec.h"

#include <cstdint>

struct sfx_t;
struct sndchannel_t;
struct wavinfo_t;

// Registers s_mp3overhead ("31756"), the memory counted against keeping a sound compressed.
void MP3Stream_SetupOverheadCvar();
// Null when the image follows the game's rules (44100 Hz, 16-bit; mono sounds over 98000 bytes must be
// single channel), else the reason.
const char* MP3Stream_CheckFormat(const std::uint8_t* image, std::int32_t length, bool stereo);
// MP3Stream_CheckFormat, printing the reason; 1 valid.
int MP3Stream_Validate(const char* name, const std::uint8_t* image, std::int32_t length, bool stereo);
const char* MP3Stream_ProbeHeader(const std::uint8_t* image, std::int32_t length, std::int32_t* rate,
                                  std::int32_t* width, std::int32_t* channels, bool stereo);
// The decoded data described as a WAV file (format 1, offset 0); 0 after a message.
int MP3Stream_DescribeAsWav(const char* name, const std::uint8_t* image, std::int32_t length, std::int32_t decoded,
                            wavinfo_t* info, bool stereo);
// The bytes the whole image decodes to, into total; null, or the reason it cannot be decoded.
const char* MP3Stream_CountUnpacked(const std::uint8_t* image, std::int32_t length, std::int32_t* total, bool stereo);
// Decodes the whole image into destination (at most capacity bytes), the bytes written into total; null, or the
// reason it cannot be decoded.
const char* MP3Stream_UnpackAll(const std::uint8_t* image, std::int32_t length, std::int32_t* total,
                                std::uint8_t* destination, std::int32_t capacity, bool stereo);
// Decoded bytes of the whole image, or 0 after a message.
std::int32_t MP3Stream_UnpackedBytes(const char* name, const std::uint8_t* image, std::int32_t length, bool stereo);
// Decodes the whole image into destination, writing at most capacity bytes; the bytes written, 0 after a message.
std::int32_t MP3Stream_DecodeAll(const char* name, const std::uint8_t* image, std::int32_t length,
                                 std::uint8_t* destination, std::int32_t capacity, bool stereo);
// Prepares record to decode image (held by the caller) at the game's rate and bits; null when ready.
const char* MP3Stream_OpenMemory(mp3decstate_t& record, const std::uint8_t* image, std::int32_t length,
                                 std::int32_t gameRate, std::int32_t gameBits, bool stereo);
// The "#UNCOMP" size and "#MAXVOL" peak of the image's ID3v1 tag (each out may be null); 1 when both exist.
int MP3Stream_ReadVolumeTag(const std::uint8_t* image, std::int32_t length, std::int32_t* unpacked, float* peak);
// Keeps the sound as its MP3 image when that saves memory; 1 when it now is.
int MP3Stream_KeepCompressed(sfx_t* sfx, const std::uint8_t* image, std::int32_t length, const char* name,
                             std::int32_t decodedPlus, bool stereo);
// One frame into record.output: its bytes, 0 at the end.
std::int32_t MP3Stream_DecodeFrame(mp3decstate_t& record);
// count samples from firstSample through the channel's decode window; 0 (and silence where nothing was
// decoded) when the request lies before the window or the stream ended.
int MP3Stream_FillChannelWindow(sndchannel_t& channel, std::int32_t firstSample, std::int32_t count,
                                std::uint8_t* destination, bool stereo);
// Back to the start of the sound's prepared record.
int MP3Stream_Restart(sndchannel_t& channel);
// The play-time fields of the record (decoded size, rate, channels, width); 0 after a message or when the
// image decodes to nothing.
int MP3Stream_InitPlayingTimeFields(mp3decstate_t& record, const char* name, const std::uint8_t* image,
                                    std::int32_t length, bool stereo);
// The stream's whole play time in seconds (0 without play-time fields).
float MP3Stream_PlayedSeconds(const mp3decstate_t& record);
// Play time still to come after what was decoded, in seconds.
float MP3Stream_SecondsLeft(const mp3decstate_t& record);
// Restarts the channel and decodes up to the time (cut to the whole play time); 1 when within 0.05 s of it,
// 0 when the stream ended first. Far targets are reached by sizing frames without decoding them, then
// decoding the last few so that the bit reservoir and the filter banks hold what the target frame needs.
int MP3Stream_JumpToTime(sndchannel_t& channel, float seconds);
