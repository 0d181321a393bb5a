// POSIX signals: the tools are built for the native (POSIX) build only.
#include "sarnet-render/signal_cleanup.h"

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <vector>

namespace tools::render {
namespace {

// The path for the handler, which may only read plain memory and call async-signal-safe
// functions.
char g_path[4096];
volatile std::sig_atomic_t g_has_path = 0;

extern "C" void remove_and_stop(int sig) {
  if (g_has_path != 0) ::unlink(g_path);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  // The signal is blocked while its handler runs: raised again, it acts once this returns.
  ::raise(sig);
}

// Every signal whose default action ends the process and that a handler can catch.
std::vector<int> ending_signals() {
  std::vector<int> s = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
                        SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS};
#ifdef SIGSTKFLT
  s.push_back(SIGSTKFLT);
#endif
#ifdef SIGPOLL
  s.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
  s.push_back(SIGPWR);
#endif
  for (int rt = SIGRTMIN; rt <= SIGRTMAX; ++rt) s.push_back(rt);
  return s;
}

const std::vector<int>& signals() {
  static const std::vector<int> kSignals = ending_signals();
  return kSignals;
}

void install_once() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction sa {};
  sa.sa_handler = remove_and_stop;
  sigemptyset(&sa.sa_mask);
  for (int s : signals()) sigaddset(&sa.sa_mask, s);  // one handler at a time
  for (int s : signals()) {
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &sa, nullptr);
  }
}

}  // namespace

SignalsHeld::SignalsHeld() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : signals()) sigaddset(&set, s);
  ::sigprocmask(SIG_BLOCK, &set, &old_);
}

SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

bool remove_on_signal(const std::string& path) {
  if (path.size() >= sizeof g_path) return false;
  install_once();
  SignalsHeld held;
  std::memcpy(g_path, path.c_str(), path.size() + 1);
  g_has_path = 1;
  return true;
}

void keep_on_signal() {
  SignalsHeld held;
  g_has_path = 0;
}

}  // namespace tools::render
