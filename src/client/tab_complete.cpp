// Completing the console line's first word against the registered command and variable names.
#include "client/console_line.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/strings/strings.h"

#include <cstring>

namespace {

// Extends the first word of the console field to the longest beginning shared by the command and
// variable names that match it. Con_CompleteField splits the line and resets the completion state,
// then has both registries pass their names to OfferName, which counts matches and narrows the
// common part. After that it rewrites the field and, if asked, lists the matches through
// PrintMatch. The callbacks receive only a name, so the rest travels in the file-level completion
// record, which serves one completion at a time.
constexpr int COMPLETION_CHARS = 1024;

struct completion_t {
    const char* partial = "";
    std::size_t partialLength = 0;
    char shortestMatch[COMPLETION_CHARS] = {};
    std::int32_t matchCount = 0;
};
completion_t completion;

bool StartsWith(const char* name, const char* prefix, std::size_t length) {
    return Str_ICompareN(name, prefix, static_cast<int>(length)) == 0 && std::strlen(name) >= length;
}

void OfferName(const char* name) {
    if (!StartsWith(name, completion.partial, completion.partialLength)) {
        return;
    }
    if (completion.matchCount++ == 0) {
        Jx_strncpyz(completion.shortestMatch, name, sizeof(completion.shortestMatch));
        return;
    }
    // Cut the common part at the first character where the two differ.
    char* match = completion.shortestMatch;
    std::size_t at = 0;
    // With "sv_maxclients" held and "sv_maxrate" offered, the loop stops at index 6 ('c' against
    // 'r') and leaves "sv_max". The result cannot become shorter than the typed part, since both
    // names begin with it.
    while (match[at] != '\0' && name[at] != '\0' && Str_ICompareN(match + at, name + at, 1) == 0) {
        ++at;
    }
    match[at] = '\0';
}

void PrintMatch(const char* name) {
    if (StartsWith(name, completion.shortestMatch, std::strlen(completion.shortestMatch))) {
        Com_Print("    %s\n", name);
    }
}

// What followed the completed word: the old line after the word, or the later tokens rebuilt.
void AppendRestOfLine(editField_t* field, const char* oldText) {
    // The word is sought without its leading slash: for "/sv_ma 8" the partial is "sv_ma", and
    // what gets appended is " 8".
    const char* word = std::strstr(oldText, completion.partial);
    if (word != nullptr) {
        const std::size_t room = sizeof(field->text) - 1 - std::strlen(field->text);
        std::strncat(field->text, word + completion.partialLength, room);
        return;
    }
    for (int token = 1; token < Cmd_ArgCount(); ++token) {
        const char* text = Cmd_ArgAt(token);
        const bool quoted = std::strchr(text, ' ') != nullptr;
        const std::size_t room = sizeof(field->text) - 1 - std::strlen(field->text);
        // The four extra bytes are for the space, the two quotes and the terminator.
        char piece[EDIT_FIELD_CHARS + 4];
        Com_sprintf(piece, sizeof(piece), quoted ? " \"%s\"" : " %s", text);
        std::strncat(field->text, piece, room);
    }
}

} // namespace

void Con_TabCompleteField() {
    Con_CompleteField(true);
}

void Con_CompleteField(bool listMatches) {
    editField_t* field = &consoleLine.field;
    char oldText[EDIT_FIELD_CHARS];
    // The field is overwritten further down while the rest of the line is still needed, so the old
    // text is kept here.
    Jx_strncpyz(oldText, field->text, sizeof(oldText));

    Cmd_SplitLine(oldText);
    const char* partial = Cmd_ArgAt(0);
    if (partial[0] == '\\' || partial[0] == '/') {
        ++partial;
    }
    completion.partial = partial;
    completion.partialLength = std::strlen(partial);
    completion.matchCount = 0;
    completion.shortestMatch[0] = '\0';
    if (completion.partialLength == 0) {
        return;
    }

    Cmd_ForEachCommandName(OfferName);
    Cvar_ForEachName(OfferName);
    if (completion.matchCount == 0) {
        return;
    }

    Com_sprintf(field->text, sizeof(field->text), "\\%s", completion.shortestMatch);
    if (completion.matchCount == 1) {
        if (Cmd_ArgCount() == 1) {
            std::strncat(field->text, " ", sizeof(field->text) - 1 - std::strlen(field->text));
        } else {
            AppendRestOfLine(field, oldText);
        }
        field->cursor = static_cast<std::int32_t>(std::strlen(field->text));
        return;
    }

    // The cursor is set before the rest is appended, so it stays right behind the common part,
    // where further letters narrow the choice. With a single match it goes to the end of the line
    // instead.
    field->cursor = static_cast<std::int32_t>(std::strlen(field->text));
    AppendRestOfLine(field, oldText);
    if (!listMatches) {
        return;
    }
    Com_Print("]%s\n", field->text);
    Cmd_ForEachCommandName(PrintMatch);
    Cvar_ForEachName(PrintMatch);
}
