// POSIX file calls: the tools are built for the native (POSIX) build only.
#include "sarnet-render/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "sarnet-render/tool_error.h"

namespace tools::render {
namespace {

// The temporary file's name for the signal handler, which may only read plain memory.
char g_temp[4096];
volatile std::sig_atomic_t g_has_temp = 0;
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_temp_and_stop(int sig) {
  if (g_has_temp != 0) ::unlink(g_temp);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Blocks the cleanup signals while the handler's record changes, so a signal never sees half
// a name or misses a file that exists.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kCleanupSignals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

void install_cleanup_handlers() {
  struct sigaction sa{};
  sa.sa_handler = remove_temp_and_stop;
  sigemptyset(&sa.sa_mask);
  for (int s : kCleanupSignals) sigaction(s, &sa, nullptr);
}

std::string kind_of(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something other than a file";
}

bool write_all(int fd, const std::vector<char>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

OutputFile::OutputFile(const std::string& path, bool overwrite, const std::vector<NamedFile>& sources)
    : path_(path), overwrite_(overwrite) {
  if (path == "-") {
    if (::isatty(STDOUT_FILENO) != 0) {
      throw ToolError("standard output is a terminal; redirect it (sarnet-render in.wav - > out.wav) or name an output file");
    }
    return;
  }
  const std::string named = "output '" + path + "'";
  // The same file by any spelling, hard link or symbolic link: compare device and inode.
  struct stat target{};
  if (::stat(path.c_str(), &target) == 0) {
    for (const auto& s : sources) {
      struct stat source{};
      const int r = s.path == "-" ? ::fstat(STDIN_FILENO, &source) : ::stat(s.path.c_str(), &source);
      if (r == 0 && source.st_dev == target.st_dev && source.st_ino == target.st_ino) {
        throw ToolError(named + " is the " + s.role + " '" + s.path + "' (the same file); name another output");
      }
    }
  }
  struct stat entry{};
  if (::lstat(path.c_str(), &entry) == 0) {
    if (S_ISDIR(entry.st_mode)) throw ToolError(named + " is a folder");
    if (!S_ISREG(entry.st_mode)) {
      throw ToolError(named + " is " + kind_of(entry.st_mode) +
                      ", not a regular file; it is left alone (name a regular file, or '-' for standard output)");
    }
    if (!overwrite) throw ToolError(named + " exists; pass --force to overwrite it");
    mode_ = entry.st_mode & 07777;  // a replaced file keeps its permissions
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_ = 0666 & ~mask;
  }

  const std::filesystem::path p(path);
  if (!p.has_filename()) throw ToolError(named + " names a folder, not a file");
  const std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
  struct stat dir{};
  if (::stat(folder.c_str(), &dir) != 0) {
    throw ToolError("cannot write " + named + ": its folder '" + folder + "' does not exist");
  }
  if (!S_ISDIR(dir.st_mode)) throw ToolError("cannot write " + named + ": '" + folder + "' is not a folder");

  std::string name = (std::filesystem::path(folder) / ("." + p.filename().string() + ".sarnet-XXXXXX")).string();
  if (name.size() >= sizeof g_temp) throw ToolError("cannot write " + named + ": the path is too long");
  install_cleanup_handlers();
  int err = 0;
  {
    SignalsHeld held;
    fd_ = ::mkstemp(name.data());
    err = errno;
    if (fd_ >= 0) {
      temp_ = name;
      std::memcpy(g_temp, name.c_str(), name.size() + 1);
      g_has_temp = 1;
    }
  }
  if (fd_ < 0) throw ToolError("cannot write " + named + ": cannot create a file in '" + folder + "': " + std::strerror(err));
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (temp_.empty()) return;
  SignalsHeld held;
  ::unlink(temp_.c_str());
  temp_.clear();
  g_has_temp = 0;
}

void OutputFile::commit(const std::vector<char>& bytes) {
  if (to_standard_output()) {
    if (!write_all(STDOUT_FILENO, bytes)) throw ToolError(std::string("cannot write to standard output: ") + std::strerror(errno));
    return;
  }
  const std::string named = "output '" + path_ + "'";
  auto fail = [&](const std::string& why) {
    discard();
    throw ToolError("cannot write " + named + ": " + why);
  };
  if (!write_all(fd_, bytes) || ::fchmod(fd_, mode_) != 0 || ::fsync(fd_) != 0) fail(std::strerror(errno));
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail(std::strerror(errno));

  struct stat entry{};
  const bool exists = ::lstat(path_.c_str(), &entry) == 0;
  if (exists && (!overwrite_ || !S_ISREG(entry.st_mode))) {
    discard();
    throw ToolError(named + " appeared while rendering; it is left alone");
  }
  if (overwrite_) {
    if (::rename(temp_.c_str(), path_.c_str()) != 0) fail(std::strerror(errno));
  } else if (::link(temp_.c_str(), path_.c_str()) != 0) {
    // A hard link never replaces a file that appeared meanwhile; where the file system has
    // none, a rename right after the check above is the next best thing.
    if (errno == EEXIST) {
      discard();
      throw ToolError(named + " appeared while rendering; it is left alone");
    }
    if (::rename(temp_.c_str(), path_.c_str()) != 0) fail(std::strerror(errno));
  } else {
    ::unlink(temp_.c_str());
  }
  SignalsHeld held;
  temp_.clear();
  g_has_temp = 0;
}

}  // namespace tools::render
