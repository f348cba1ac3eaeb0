// Which output the sound system took when it started.
#include "sound/output_path.h"

#include "sound/sound.h"
#include "sound/sound_state.h"

namespace {
const soundOutputPath_t* chosen = &S_MIXER_OUTPUT;
} // namespace

const soundOutputPath_t& S_Output() {
    return *chosen;
}

void S_ChooseOutputPath(bool openAL) {
    chosen = openAL ? &S_OPENAL_OUTPUT : &S_MIXER_OUTPUT;
}

bool S_OpenALActive() {
    return snd.soundStarted != 0 && chosen == &S_OPENAL_OUTPUT;
}
