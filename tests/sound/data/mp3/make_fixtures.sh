#!/usr/bin/env bash
# Makes the MPEG audio test streams of this folder and their reference decodes.
#   make_fixtures.sh            (needs sox, lame, twolame, libmpg123 and ffmpeg)
# Each stream is a short, smoothly faded pair of tones, encoded low-passed so that nothing lies in the top
# subband or the last LSF band (which the decoder leaves out). The reference is libmpg123's generic decoder, gapless
# trim off, as native 16-bit PCM (reference_decode.py); fixtures.txt lists "stream reference reduction conversion least-SNR-dB" for
# the tests. frame_writer.py adds streams that no public encoder writes (it needs the text of the standard's
# code tables: make_fixtures.sh TABLES.txt).
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >fixtures.txt

# fixture NAME RATE CHANNELS REDUCTION CONVERSION "REFERENCE FLAGS" ENCODER ARGS...
fixture() {
    local name=$1 rate=$2 channels=$3 reduction=$4 conversion=$5 flags=$6
    shift 6
    sox -n -r "$rate" -c "$channels" -b 16 "$work/$name.wav" synth 0.2 sine 300 sine 1100 vol 0.5 fade 0.03 0.2 0.03
    "$@" "$work/$name.wav" "$name.mp3" >/dev/null 2>&1
    # shellcheck disable=SC2086
    python3 reference_decode.py "$name.mp3" "$name.ref" $flags
    echo "$name.mp3 $name.ref $reduction $conversion 75" >>fixtures.txt
}

# reference STREAM REFERENCE REDUCTION CONVERSION "REFERENCE FLAGS": a further decode of a stream made here.
reference() {
    # shellcheck disable=SC2086
    python3 reference_decode.py "$1" "$2" $5
    echo "$1 $2 $3 $4 30" >>fixtures.txt
}


# Layer III, MPEG-1: every rate and mode, VBR, CRC, free format.
fixture l3_44k_stereo 44100 2 0 0 "" lame --quiet -b 128 --lowpass 16000 -m s
fixture l3_44k_joint 44100 2 0 0 "" lame --quiet -b 128 --lowpass 16000 -m j
fixture l3_44k_dual 44100 2 0 0 "" lame --quiet -b 128 --lowpass 16000 -m d
fixture l3_44k_mono 44100 1 0 0 "" lame --quiet -b 64 --lowpass 16000 -m m
fixture l3_48k_joint 48000 2 0 0 "" lame --quiet -b 160 --lowpass 16000 -m j
fixture l3_32k_stereo 32000 2 0 0 "" lame --quiet -b 96 --lowpass 14000 -m s
fixture l3_44k_vbr 44100 2 0 0 "" lame --quiet -V 2 --lowpass 16000
fixture l3_44k_crc 44100 2 0 0 "" lame --quiet -p -b 128 --lowpass 16000
fixture l3_44k_free 44100 2 0 0 "" lame --quiet --freeformat -b 200 --lowpass 16000
# Layer III, MPEG-2 and MPEG-2.5.
fixture l3_22k_joint 22050 2 0 0 "" lame --quiet -b 64 --lowpass 8000 -m j
fixture l3_24k_mono 24000 1 0 0 "" lame --quiet -b 48 --lowpass 8000
fixture l3_16k_stereo 16000 2 0 0 "" lame --quiet -b 32 --lowpass 6000 -m s
fixture l3_11k_mono 11025 1 0 0 "" lame --quiet -b 24 --lowpass 4000
fixture l3_12k_joint 12000 2 0 0 "" lame --quiet -b 32 --lowpass 4500 -m j
fixture l3_8k_mono 8000 1 0 0 "" lame --quiet -b 8 --lowpass 2500
fixture l3_22k_vbr 22050 2 0 0 "" lame --quiet -V 4 --lowpass 8000
# Layer III at half and quarter rate, and the channel conversions.
fixture l3_44k_half 44100 2 1 0 "--half" lame --quiet -b 128 --lowpass 9000 --resample 44.1
fixture l3_44k_quarter 44100 2 2 0 "--quarter" lame --quiet -b 128 --lowpass 4000 --resample 44.1
fixture l3_22k_half 22050 2 1 0 "--half" lame --quiet -b 64 --lowpass 4500 --resample 22.05
fixture l3_44k_mix 44100 2 0 1 "--mix" lame --quiet -b 128 --lowpass 16000 -m s
fixture l3_44k_jmix 44100 2 0 1 "--mix" lame --quiet -b 128 --lowpass 16000 -m j
fixture l3_44k_left 44100 2 0 2 "--left" lame --quiet -b 128 --lowpass 16000 -m s
fixture l3_44k_right 44100 2 0 3 "--right" lame --quiet -b 128 --lowpass 16000 -m s
fixture l3_44k_quartermix 44100 2 2 1 "--quarter --mix" lame --quiet -b 128 --lowpass 4000 --resample 44.1
# Layer II: MPEG-1 and LSF, every mode, CRC, reduced rates, a single channel. (The reference decoder neither
# mixes Layer II channels nor reads free-format Layer II reliably, so those are tested against our own stereo.)
fixture l2_44k_stereo 44100 2 0 0 "" twolame --quiet -b 192 -m s
fixture l2_44k_joint 44100 2 0 0 "" twolame --quiet -b 128 -m j
fixture l2_32k_dual 32000 2 0 0 "" twolame --quiet -b 192 -m d
fixture l2_48k_mono 48000 1 0 0 "" twolame --quiet -b 96 -m m
fixture l2_48k_low 48000 1 0 0 "" twolame --quiet -b 48 -m m
fixture l2_32k_low 32000 2 0 0 "" twolame --quiet -b 64 -m s
fixture l2_44k_crc 44100 2 0 0 "" twolame --quiet -p -b 192
fixture l2_22k_stereo 22050 2 0 0 "" twolame --quiet -b 96 -m s
fixture l2_16k_mono 16000 1 0 0 "" twolame --quiet -b 32 -m m
fixture l2_24k_joint 24000 2 0 0 "" twolame --quiet -b 64 -m j
fixture l2_44k_half 44100 2 1 0 "--half" twolame --quiet -b 192
fixture l2_48k_quarter 48000 2 2 0 "--quarter" twolame --quiet -b 192
fixture l2_44k_right 44100 2 0 3 "--right" twolame --quiet -b 192 -m s

# Free-format Layer II, checked against the fixed-rate stream of the same source (l2_44k_stereo).
sox -n -r 44100 -c 2 -b 16 "$work/free.wav" synth 0.2 sine 300 sine 1100 vol 0.5 fade 0.03 0.2 0.03
twolame --quiet --freeformat -b 200 -m s "$work/free.wav" l2_free.mp2 >/dev/null 2>&1

# Streams from the frame writer: Layer I in every mode, Layer III with every code table, block switching, mixed
# blocks and intensity stereo.
if [[ $# -ge 1 ]]; then
    python3 frame_writer.py "$1" .
    for stream in w1_*.mp3 w3_*.mp3; do
        # Intensity positions above 7 are read past their table by the reference: that stream is checked
        # against the same frames with intensity off instead.
        [[ $stream == w3_intensity_none.mp3 ]] && continue
        # The reference starts region 1 of an MPEG-2.5 mixed block elsewhere than the other decoders: that stream
        # is checked against ffmpeg's fixed-point decoder instead.
        [[ $stream == w3_mpeg25_mixed.mp3 ]] && continue
        [[ $stream == w3_*mixed_types* ]] && continue
        reference "$stream" "${stream%.mp3}.ref" 0 0 ""
    done
    ffmpeg -v error -y -c:a mp3 -i w3_mpeg25_mixed.mp3 -f s16le -acodec pcm_s16le w3_mpeg25_mixed.ref
    echo "w3_mpeg25_mixed.mp3 w3_mpeg25_mixed.ref 0 0 30" >>fixtures.txt
    # Start and stop blocks with the mixed flag: ffmpeg's floating-point decoder is the reference there, the one
    # that follows the standard's two normal-window subbands in every block type.
    for stream in w3_mixed_types w3_mixed_types_ms w3_lsf_mixed_types w3_lsf_mixed_types_ms; do
        ffmpeg -v error -y -c:a mp3float -i $stream.mp3 -f s16le -acodec pcm_s16le $stream.ref
        echo "$stream.mp3 $stream.ref 0 0 30" >>fixtures.txt
    done
    # Reduced rates only where the content lies below the reduced band (the rates differ above it).
    reference w1_44k_low.mp3 w1_44k_low_half.ref 1 0 "--half"
    reference w1_44k_low.mp3 w1_44k_low_quarter.ref 2 0 "--quarter"
    reference w3_ms_blocks.mp3 w3_ms_blocks_mix.ref 0 1 "--mix"
fi
