#pragma once
// Removing a half-written file when a signal ends the process (POSIX). One path is kept in
// plain memory for the handler, which unlinks it and then ends the process as the signal
// would have without the handler.
#include <signal.h>

#include <string>

namespace tools::render {

// Holds back those signals while it lives: a file created and passed to remove_on_signal
// under one is never left behind.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// Installs the handler for every signal whose default action ends the process, apart from
// those the process ignores (a shell's background job ignores SIGINT and SIGQUIT, and keeps
// doing so). Returns false when the path does not fit the handler's record.
bool remove_on_signal(const std::string& path);

// The file is gone or is the user's now: a signal leaves it alone.
void keep_on_signal();

}  // namespace tools::render
