// Passes that call a module back. A module answering one of the pass's questions (a trace, a contents test, a
// console command) may call the engine again, and a call that starts the same pass while it runs would free or
// move what the outer pass is still walking. Each such pass holds a guard while it runs, and the entry points
// that must not run inside it ask the guard first: a nested call is refused with a warning naming both, and
// the outer pass goes on as if it had not been made.
#pragma once

// The guard of one pass. Holding it nests (a pass may run parts of itself again); only Admit refuses.
class CReentryGuard {
public:
    // pass: what the guard protects, as the warning names it.
    explicit constexpr CReentryGuard(const char* pass) : pass_(pass) {}
    CReentryGuard(const CReentryGuard&) = delete;
    CReentryGuard& operator=(const CReentryGuard&) = delete;

    // True while the pass is on the stack.
    bool Held() const { return depth_ > 0; }
    // True when call may run now; false, with a warning, while the pass is on the stack.
    bool Admit(const char* call) const;

private:
    friend class CReentryHold;
    const char* pass_;
    int depth_ = 0;
};

// Holds a guard for a scope; an error that unwinds the scope lets go of it too.
class CReentryHold {
public:
    explicit CReentryHold(CReentryGuard& guard) : guard_(guard) { ++guard_.depth_; }
    ~CReentryHold() { --guard_.depth_; }
    CReentryHold(const CReentryHold&) = delete;
    CReentryHold& operator=(const CReentryHold&) = delete;

private:
    CReentryGuard& guard_;
};
