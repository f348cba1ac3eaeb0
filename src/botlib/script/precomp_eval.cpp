// Expressions of #if, #elif, #eval, #evalfloat, $evalint and $evalfloat. Every operand carries an integer and a
// float value side by side; the mode picks the operators allowed, the value ?: tests and the result taken.
#include <array>
#include <climits>
#include <cstring>

#include "botlib/script/precomp_local.h"

namespace {

// Turns a run of script tokens into one number, in stages. Precomp_Evaluate takes the rest of a
// directive's line and Precomp_DollarEvaluate the text up to the matching bracket; both pass their
// tokens through collectToken, which expands defines and builds a list of copies.
// Precomp_EvaluateTokens hands such a list to an Evaluation, whose parse checks the grammar and
// fills two index-linked lists, values and operators, and whose reduce applies one operator at a
// time until a single value is left. parse must succeed before reduce is called, and an Evaluation
// serves one expression, since nothing resets its lists. A failure at any stage comes back as 0.
constexpr std::int32_t kMaxValues = 64;
// Slots are handed out while parsing and not reused once reduce unlinks them, so both limits bound
// the whole expression: the 65th operator fails it, where brackets and sign minuses don't count as
// operators.
constexpr std::int32_t kMaxOperators = 64;

struct evalValue_t {
    std::int32_t intvalue;
    double floatvalue;
    std::int32_t parentheses;
    std::int32_t prev, next; // indexes, -1 for none
};

// An operator with the bracket depth it was written at. The brackets themselves are not stored:
// depth and priority together are all that decides the order of reduction.
struct evalOperator_t {
    std::int32_t op;
    std::int32_t priority;
    std::int32_t parentheses;
    std::int32_t prev, next;
};

// A higher number binds tighter. ? and : share 5 on purpose: ties are reduced from the left, so
// the ? of a pair has set its condition aside before the : needs it.
std::int32_t priorityOf(std::int32_t op) {
    switch (op) {
    case P_LOGIC_NOT:
    case P_BIN_NOT: return 16;
    case P_MUL:
    case P_DIV:
    case P_MOD: return 15;
    case P_ADD:
    case P_SUB: return 14;
    case P_RSHIFT:
    case P_LSHIFT: return 13;
    case P_LOGIC_GEQ:
    case P_LOGIC_LEQ:
    case P_LOGIC_GREATER:
    case P_LOGIC_LESS: return 12;
    case P_LOGIC_EQ:
    case P_LOGIC_UNEQ: return 11;
    case P_BIN_AND: return 10;
    case P_BIN_XOR: return 9;
    case P_BIN_OR: return 8;
    case P_LOGIC_AND: return 7;
    case P_LOGIC_OR: return 6;
    case P_COLON:
    case P_QUESTIONMARK: return 5;
    default: return 0;
    }
}

// The operators that need a value on their left. P_SUB is missing because a minus may also be a
// sign; parse tests for it separately.
bool isBinaryOperator(std::int32_t op) {
    switch (op) {
    case P_MUL:
    case P_DIV:
    case P_MOD:
    case P_ADD:
    case P_LOGIC_AND:
    case P_LOGIC_OR:
    case P_LOGIC_GEQ:
    case P_LOGIC_LEQ:
    case P_LOGIC_EQ:
    case P_LOGIC_UNEQ:
    case P_LOGIC_GREATER:
    case P_LOGIC_LESS:
    case P_RSHIFT:
    case P_LSHIFT:
    case P_BIN_AND:
    case P_BIN_XOR:
    case P_BIN_OR:
    case P_COLON:
    case P_QUESTIONMARK: return true;
    default: return false;
    }
}

// These operators work on the integer side alone and leave floatvalue as it was, so parse refuses
// them in float mode, where the float side is the result.
bool isIntegerOnly(std::int32_t op) {
    return op == P_BIN_NOT || op == P_MOD || op == P_RSHIFT || op == P_LSHIFT || op == P_BIN_AND || op == P_BIN_XOR ||
           op == P_BIN_OR;
}

// Keeps the low 32 bits, so arithmetic done in 64 bits wraps instead of overflowing a signed int,
// which would be undefined. 2147483647 + 1 becomes -2147483648.
std::int32_t wrap(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// One expression: parsed into values and operators, then reduced operator by operator.
class Evaluation {
public:
    Evaluation(precomp_source_t* source, bool integer) : source_(source), integer_(integer) {}

    // Walks the tokens once with lastWasValue as its state: a value is accepted only when it is
    // false, a binary operator only when it is true. Values and binary operators therefore
    // alternate, which leaves exactly one value more than there are binary operators; reduce
    // depends on that. The list is read but neither changed nor freed.
    bool parse(lexer_token_t* tokens) {
        std::int32_t parentheses = 0;
        bool lastWasValue = false;
        bool negative = false;
        for (lexer_token_t* t = tokens; t != nullptr; t = t->next) {
            switch (t->type) {
            case LEXTOKEN_NUMBER: {
                if (lastWasValue) {
                    return fail("syntax error in #if/#elif");
                }
                std::int32_t intvalue = static_cast<std::int32_t>(t->intvalue);
                double floatvalue = t->floatvalue;
                // The sign is folded into the number here and never becomes an operator. Negating
                // in 64 bits keeps -2147483648 defined; it wraps back to itself.
                if (negative) {
                    intvalue = wrap(-static_cast<std::int64_t>(intvalue));
                    floatvalue = -floatvalue;
                    negative = false;
                }
                if (!addValue(intvalue, floatvalue, parentheses)) {
                    return false;
                }
                lastWasValue = true;
                break;
            }
            case LEXTOKEN_NAME: {
                if (lastWasValue || negative) {
                    return fail("syntax error in #if/#elif");
                }
                if (std::strcmp(t->text, "defined") != 0) {
                    Precomp_SourceError(source_, "undefined name %s in #if/#elif", t->text);
                    return false;
                }
                // From here the loop variable itself moves on, so the name and its optional
                // brackets are consumed in this case and those brackets don't count towards the
                // depth.
                t = t->next;
                bool brace = false;
                if (t != nullptr && t->type == LEXTOKEN_PUNCTUATION && t->subtype == P_PARENTHESESOPEN) {
                    brace = true;
                    t = t->next;
                }
                if (t == nullptr || t->type != LEXTOKEN_NAME) {
                    return fail("defined without name in #if/#elif");
                }
                // Whether the define exists is all that matters; its tokens are not looked at, so
                // a define with an empty body still gives 1.
                const bool defined = Precomp_FindHashedDefine(source_, t->text) != nullptr;
                if (!addValue(defined ? 1 : 0, defined ? 1.0 : 0.0, parentheses)) {
                    return false;
                }
                if (brace) {
                    t = t->next;
                    if (t == nullptr || t->type != LEXTOKEN_PUNCTUATION || t->subtype != P_PARENTHESESCLOSE) {
                        return fail("defined without ) in #if/#elif");
                    }
                }
                lastWasValue = true;
                break;
            }
            case LEXTOKEN_PUNCTUATION: {
                // A sign must be followed directly by a number: -(3) and - -3 both end here, while
                // 3 - -2 passes, its first minus being binary and its second a sign.
                if (negative) {
                    return fail("misplaced minus sign in #if/#elif");
                }
                const std::int32_t op = t->subtype;
                // Brackets change the depth but leave lastWasValue alone. In (1+2)-3 the minus
                // still sees the value 2 and is binary; in (-3) no value came before, so it is a
                // sign.
                if (op == P_PARENTHESESOPEN) {
                    ++parentheses;
                    break;
                }
                if (op == P_PARENTHESESCLOSE) {
                    if (--parentheses < 0) {
                        return fail("too many ) in #if/#elsif");
                    }
                    break;
                }
                if (!integer_ && isIntegerOnly(op)) {
                    Precomp_SourceError(source_, "illigal operator %s on floating point operands", t->text);
                    return false;
                }
                if (op == P_LOGIC_NOT || op == P_BIN_NOT) {
                    if (lastWasValue) {
                        return fail("! or ~ after value in #if/#elif");
                    }
                } else if (op == P_INC || op == P_DEC) {
                    return fail("++ or -- used in #if/#elif");
                } else if (op == P_SUB && !lastWasValue) {
                    // No value precedes this minus, so it waits for the next number instead of
                    // joining the operator list.
                    negative = true;
                    break;
                } else if (isBinaryOperator(op) || op == P_SUB) {
                    if (!lastWasValue) {
                        Precomp_SourceError(source_, "operator %s after operator in #if/#elif", t->text);
                        return false;
                    }
                } else {
                    Precomp_SourceError(source_, "invalid operator %s in #if/#elif", t->text);
                    return false;
                }
                if (!addOperator(op, parentheses)) {
                    return false;
                }
                lastWasValue = false;
                break;
            }
            default: Precomp_SourceError(source_, "unknown %s in #if/#elif", t->text); return false;
            }
        }
        // Also reached with an empty list, so an expression without tokens, such as $evalint(),
        // fails here.
        if (!lastWasValue) {
            return fail("trailing operator in #if/#elif");
        }
        if (parentheses != 0) {
            return fail("too many ( in #if/#elif");
        }
        return true;
    }

    // Repeats until no operator is left. Each binary operator takes one value away, so the value
    // that remains is the result. Some operators update one side alone (7 % 4 gives intvalue 3
    // beside floatvalue 7.0), so a caller should take the side that matches the mode.
    bool reduce(std::int32_t* intvalue, double* floatvalue) {
        while (firstOperator_ >= 0) {
            // v moves in step with o, so that it is the left operand of a binary o or the single
            // operand of a unary one. In 1+2*3 the search passes +, moves v to the 2 and stops at
            // *; the 6 it leaves is then added to 1.
            std::int32_t v = firstValue_;
            std::int32_t o = firstOperator_;
            // Find the operator that binds first: the deepest, then the highest priority, leftmost on ties.
            while (operators_[o].next >= 0) {
                const evalOperator_t& current = operators_[o];
                const evalOperator_t& next = operators_[current.next];
                // The search stops at the first operator that its right neighbour doesn't beat.
                // With >= equal neighbours go from the left: 10-4-3 becomes 6-3, then 3. With > it
                // would end as 10-1.
                if (current.parentheses > next.parentheses ||
                    (current.parentheses == next.parentheses && current.priority >= next.priority)) {
                    break;
                }
                // ! and ~ stand before their operand and have no left one, so passing them must
                // not move v. In !(1+2) the search steps over ! and v stays on the 1, where +
                // needs it.
                if (current.op != P_LOGIC_NOT && current.op != P_BIN_NOT) {
                    v = values_[v].next;
                    if (v < 0) {
                        return fail("mising values in #if/#elif");
                    }
                }
                o = current.next;
            }
            if (!apply(o, v)) {
                return false;
            }
        }
        if (firstValue_ < 0) {
            return fail("mising values in #if/#elif");
        }
        if (intvalue != nullptr) {
            *intvalue = values_[firstValue_].intvalue;
        }
        if (floatvalue != nullptr) {
            *floatvalue = values_[firstValue_].floatvalue;
        }
        return true;
    }

private:
    bool fail(const char* message) {
        Precomp_SourceError(source_, "%s", message);
        return false;
    }

    // Appends to the end of the value list, so that list order is the order written.
    bool addValue(std::int32_t intvalue, double floatvalue, std::int32_t parentheses) {
        if (valueCount_ >= kMaxValues) {
            return fail("out of value space");
        }
        const std::int32_t index = valueCount_++;
        values_[index] = {intvalue, floatvalue, parentheses, lastValue_, -1};
        if (lastValue_ >= 0) {
            values_[lastValue_].next = index;
        } else {
            firstValue_ = index;
        }
        lastValue_ = index;
        return true;
    }

    bool addOperator(std::int32_t op, std::int32_t parentheses) {
        if (operatorCount_ >= kMaxOperators) {
            return fail("out of operator space");
        }
        const std::int32_t index = operatorCount_++;
        operators_[index] = {op, priorityOf(op), parentheses, lastOperator_, -1};
        if (lastOperator_ >= 0) {
            operators_[lastOperator_].next = index;
        } else {
            firstOperator_ = index;
        }
        lastOperator_ = index;
        return true;
    }

    // Unlinks the slot but leaves its contents, and mends firstValue_ or lastValue_ when an end
    // goes. firstValue_ must stay right, as each search and the final result start from it.
    void removeValue(std::int32_t v) {
        evalValue_t& value = values_[v];
        if (value.prev >= 0) {
            values_[value.prev].next = value.next;
        } else {
            firstValue_ = value.next;
        }
        if (value.next >= 0) {
            values_[value.next].prev = value.prev;
        } else {
            lastValue_ = value.prev;
        }
    }

    void removeOperator(std::int32_t o) {
        evalOperator_t& op = operators_[o];
        if (op.prev >= 0) {
            operators_[op.prev].next = op.next;
        } else {
            firstOperator_ = op.next;
        }
        if (op.next >= 0) {
            operators_[op.next].prev = op.prev;
        } else {
            lastOperator_ = op.prev;
        }
    }

    // Computes operator o on value v, leaves the result in v's slot and unlinks what was used up.
    // Both operands have been reduced already, so && and || don't skip their right side: 0 && 1/0
    // still fails with a divide by zero.
    bool apply(std::int32_t o, std::int32_t v) {
        const std::int32_t op = operators_[o].op;
        evalValue_t& a = values_[v];
        const bool unary = op == P_LOGIC_NOT || op == P_BIN_NOT;
        if (!unary && a.next < 0) {
            return fail("mising values in #if/#elif");
        }
        // A copy, taken before anything is written to a. A unary operator gets an empty b, since
        // the value after its operand belongs to another operator.
        const evalValue_t b = unary ? evalValue_t{} : values_[a.next];
        switch (op) {
        case P_LOGIC_NOT:
            a.intvalue = a.intvalue == 0 ? 1 : 0;
            a.floatvalue = a.floatvalue == 0.0 ? 1.0 : 0.0;
            break;
        case P_BIN_NOT: a.intvalue = ~a.intvalue; break;
        case P_MUL:
            a.intvalue = wrap(static_cast<std::int64_t>(a.intvalue) * b.intvalue);
            a.floatvalue *= b.floatvalue;
            break;
        case P_DIV:
            // Only the mode's own divisor counts: 1/0.5 in float mode has an integer divisor of 0.
            if (integer_ ? b.intvalue == 0 : b.floatvalue == 0.0) {
                return fail("divide by zero in #if/#elif");
            }
            // The divisor on the side that is not the result may be 0; that side then keeps its
            // old value. Dividing by -1 goes through a 64-bit negation, because -2147483648 / -1
            // doesn't fit in 32 bits.
            if (b.intvalue != 0) {
                a.intvalue = b.intvalue == -1 ? wrap(-static_cast<std::int64_t>(a.intvalue)) : a.intvalue / b.intvalue;
            }
            if (b.floatvalue != 0.0) {
                a.floatvalue /= b.floatvalue;
            }
            break;
        case P_MOD:
            if (b.intvalue == 0) {
                return fail("divide by zero in #if/#elif");
            }
            // Any number modulo -1 is 0. It is given directly because -2147483648 % -1 is
            // undefined in C++.
            a.intvalue = b.intvalue == -1 ? 0 : a.intvalue % b.intvalue;
            break;
        case P_ADD:
            a.intvalue = wrap(static_cast<std::int64_t>(a.intvalue) + b.intvalue);
            a.floatvalue += b.floatvalue;
            break;
        case P_SUB:
            a.intvalue = wrap(static_cast<std::int64_t>(a.intvalue) - b.intvalue);
            a.floatvalue -= b.floatvalue;
            break;
        // The count is cut to 0..31, since a shift by 32 or more, or by a negative count, is
        // undefined. A shift by 33 acts as a shift by 1.
        case P_RSHIFT: a.intvalue >>= (b.intvalue & 31); break;
        case P_LSHIFT: {
            // Shifted as 32 unsigned bits, so that bits pushed past the top are lost rather than undefined.
            const std::uint32_t shifted = static_cast<std::uint32_t>(a.intvalue) << (b.intvalue & 31);
            a.intvalue = wrap(shifted);
            break;
        }
        case P_LOGIC_GEQ: compare(a, a.intvalue >= b.intvalue, a.floatvalue >= b.floatvalue); break;
        case P_LOGIC_LEQ: compare(a, a.intvalue <= b.intvalue, a.floatvalue <= b.floatvalue); break;
        case P_LOGIC_GREATER: compare(a, a.intvalue > b.intvalue, a.floatvalue > b.floatvalue); break;
        case P_LOGIC_LESS: compare(a, a.intvalue < b.intvalue, a.floatvalue < b.floatvalue); break;
        case P_LOGIC_EQ: compare(a, a.intvalue == b.intvalue, a.floatvalue == b.floatvalue); break;
        case P_LOGIC_UNEQ: compare(a, a.intvalue != b.intvalue, a.floatvalue != b.floatvalue); break;
        case P_BIN_AND: a.intvalue &= b.intvalue; break;
        case P_BIN_XOR: a.intvalue ^= b.intvalue; break;
        case P_BIN_OR: a.intvalue |= b.intvalue; break;
        case P_LOGIC_AND:
            compare(a, a.intvalue != 0 && b.intvalue != 0, a.floatvalue != 0.0 && b.floatvalue != 0.0);
            break;
        case P_LOGIC_OR:
            compare(a, a.intvalue != 0 || b.intvalue != 0, a.floatvalue != 0.0 || b.floatvalue != 0.0);
            break;
        case P_QUESTIONMARK:
            // One condition can wait at a time. 1 ? 2 ? 3 : 4 : 5 fails at its second ?, while 1 ?
            // (2 ? 3 : 4) : 5 works, because the deeper pair is finished before the outer ? is
            // applied.
            if (questionPending_) {
                return fail("? after ? in #if/#elif");
            }
            questionPending_ = true;
            questionInt_ = a.intvalue;
            questionFloat_ = a.floatvalue;
            break;
        case P_COLON:
            if (!questionPending_) {
                return fail(": without ? in #if/#elif");
            }
            // By now ? has removed its condition, so a is the middle value and b the last. For 0 ?
            // 3 : 4 the waiting condition is 0 and a takes the 4; otherwise a stays as it is. Only
            // the mode's own side is copied.
            if (integer_ ? questionInt_ == 0 : questionFloat_ == 0.0) {
                if (integer_) {
                    a.intvalue = b.intvalue;
                } else {
                    a.floatvalue = b.floatvalue;
                }
            }
            questionPending_ = false;
            break;
        default: return fail("invalid operator in #if/#elif");
        }
        // ? uses up its left value, the condition, and leaves the two choices for the colon. Other
        // binary operators keep their result on the left and drop the right value; unary ones drop
        // nothing.
        if (op == P_QUESTIONMARK) {
            removeValue(v);
        } else if (!unary) {
            removeValue(a.next);
        }
        removeOperator(o);
        return true;
    }

    // Stores a truth value on both sides, judged apart, so they may differ: with operands 0.5 and
    // 0.7 whose integer sides are both 0, < gives intvalue 0 and floatvalue 1.0.
    static void compare(evalValue_t& a, bool intResult, bool floatResult) {
        a.intvalue = intResult ? 1 : 0;
        a.floatvalue = floatResult ? 1.0 : 0.0;
    }

    precomp_source_t* source_;
    bool integer_;
    std::array<evalValue_t, kMaxValues> values_{};
    std::array<evalOperator_t, kMaxOperators> operators_{};
    std::int32_t valueCount_ = 0, operatorCount_ = 0;
    std::int32_t firstValue_ = -1, lastValue_ = -1;
    std::int32_t firstOperator_ = -1, lastOperator_ = -1;
    bool questionPending_ = false;
    std::int32_t questionInt_ = 0;
    double questionFloat_ = 0.0;
};

// Adds a token of the expression to the list, expanding defines; false with a reported error.
// Returns 2 when the token was a define whose expansion was pushed back (nothing added).
std::int32_t collectToken(precomp_source_t* source, const lexer_token_t& token, bool& afterDefined,
                          lexer_token_t*& first, lexer_token_t*& last) {
    if (token.type == LEXTOKEN_NAME) {
        // The name after "defined" must reach parse unexpanded, or defined(X) would test what X
        // stands for. The flag turns on at "defined" and off at the name that follows it.
        if (afterDefined || std::strcmp(token.text, "defined") == 0) {
            afterDefined = !afterDefined;
        } else {
            precomp_define_t* define = Precomp_FindHashedDefine(source, token.text);
            if (define == nullptr) {
                Precomp_SourceError(source, "can't evaluate %s, not defined", token.text);
                return 0;
            }
            // The expansion isn't added here: the caller's next read delivers it, so defines
            // inside it are expanded in turn. An empty expansion also yields 0 and ends the
            // evaluation.
            return Precomp_ExpandDefineIntoSource(source, &token, define) != 0 ? 2 : 0;
        }
    } else if (token.type != LEXTOKEN_NUMBER && token.type != LEXTOKEN_PUNCTUATION) {
        Precomp_SourceError(source, "can't evaluate %s", token.text);
        return 0;
    } else if (token.type != LEXTOKEN_PUNCTUATION || token.subtype != P_PARENTHESESOPEN) {
        // An opening bracket leaves the flag set, so that defined(X) works like defined X; a
        // number or other punctuation clears it.
        afterDefined = false;
    }
    // A copy is needed because the callers read the next token into the same variable. The list
    // belongs to the caller, which must free it after a failure too.
    lexer_token_t* copy = Precomp_CopyToken(&token);
    if (last != nullptr) {
        last->next = copy;
    } else {
        first = copy;
    }
    last = copy;
    return 1;
}

} // namespace

// Leaves the token list to the caller, on success and on failure. The outs are cleared first and
// written again only after both stages have succeeded, so no half-reduced value gets out.
std::int32_t Precomp_EvaluateTokens(precomp_source_t* source, lexer_token_t* tokens, std::int32_t* intvalue,
                                    double* floatvalue, bool integer) {
    if (intvalue != nullptr) {
        *intvalue = 0;
    }
    if (floatvalue != nullptr) {
        *floatvalue = 0.0;
    }
    Evaluation evaluation(source, integer);
    std::int32_t i = 0;
    double f = 0.0;
    if (!evaluation.parse(tokens) || !evaluation.reduce(&i, &f)) {
        return 0;
    }
    if (intvalue != nullptr) {
        *intvalue = i;
    }
    if (floatvalue != nullptr) {
        *floatvalue = f;
    }
    return 1;
}

// Evaluates what Precomp_ReadLine still delivers for the directive. An empty rest is an error of
// its own, reported before any list exists.
std::int32_t Precomp_Evaluate(precomp_source_t* source, std::int32_t* intvalue, double* floatvalue, bool integer) {
    if (intvalue != nullptr) {
        *intvalue = 0;
    }
    if (floatvalue != nullptr) {
        *floatvalue = 0.0;
    }
    lexer_token_t token;
    if (Precomp_ReadLine(source, &token) == 0) {
        Precomp_SourceError(source, "no value after #if/#elif");
        return 0;
    }
    lexer_token_t* first = nullptr;
    lexer_token_t* last = nullptr;
    bool afterDefined = false;
    do {
        // Results 1 and 2 both mean read on: after a 2 the next read brings the first token of the
        // expansion.
        if (collectToken(source, token, afterDefined, first, last) == 0) {
            Precomp_FreeTokenList(first);
            return 0;
        }
    } while (Precomp_ReadLine(source, &token) != 0);
    const std::int32_t result = Precomp_EvaluateTokens(source, first, intvalue, floatvalue, integer);
    Precomp_FreeTokenList(first);
    return result;
}

// Reads with Precomp_ReadSourceToken and is ended by its own closing bracket rather than by the
// end of a line.
std::int32_t Precomp_DollarEvaluate(precomp_source_t* source, std::int32_t* intvalue, double* floatvalue,
                                    bool integer) {
    if (intvalue != nullptr) {
        *intvalue = 0;
    }
    if (floatvalue != nullptr) {
        *floatvalue = 0.0;
    }
    lexer_token_t token;
    if (Precomp_ReadSourceToken(source, &token) == 0 || token.type != LEXTOKEN_PUNCTUATION ||
        token.subtype != P_PARENTHESESOPEN) {
        Precomp_SourceError(source, "no leading ( after $evalint/$evalfloat");
        return 0;
    }
    if (Precomp_ReadSourceToken(source, &token) == 0) {
        Precomp_SourceError(source, "nothing to evaluate");
        return 0;
    }
    lexer_token_t* first = nullptr;
    lexer_token_t* last = nullptr;
    bool afterDefined = false;
    // Starts at 1 for the bracket already read. In $evalint((1+2)*3) the depth goes 2, 1, 0; the
    // bracket that brings it to 0 ends the loop and isn't collected, while the inner pair is
    // passed on to parse. Brackets that come out of a define are counted too.
    std::int32_t depth = 1;
    for (;;) {
        if (token.type == LEXTOKEN_PUNCTUATION && token.subtype == P_PARENTHESESOPEN) {
            ++depth;
        } else if (token.type == LEXTOKEN_PUNCTUATION && token.subtype == P_PARENTHESESCLOSE && --depth == 0) {
            break;
        }
        if (collectToken(source, token, afterDefined, first, last) == 0) {
            Precomp_FreeTokenList(first);
            return 0;
        }
        if (Precomp_ReadSourceToken(source, &token) == 0) {
            Precomp_SourceError(source, "missing ) after $evalint/$evalfloat");
            Precomp_FreeTokenList(first);
            return 0;
        }
    }
    const std::int32_t result = Precomp_EvaluateTokens(source, first, intvalue, floatvalue, integer);
    Precomp_FreeTokenList(first);
    return result;
}
