// The start of a new raw stream.
#include "sound/sound.h"
#include "sound/sound_state.h"

void S_AlignRawSamples() {
    snd.rawend = snd.soundtime;
}
