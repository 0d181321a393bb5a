// POSIX file calls: the tools are built for the native (POSIX) build only.
#include "sarnet-render/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "sarnet-render/file_name.h"
#include "sarnet-render/signal_cleanup.h"
#include "sarnet-render/tool_error.h"

namespace tools::render {
namespace {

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

// The same file by any spelling, hard link, symbolic link or redirection: compare device and
// inode. Throws ToolError when `target` is one of the sources.
void check_not_a_source(const struct stat& target, const std::string& named, const std::vector<NamedFile>& sources) {
  for (const auto& s : sources) {
    struct stat source {};
    const int r = s.path == "-" ? ::fstat(STDIN_FILENO, &source) : ::stat(s.path.c_str(), &source);
    if (r == 0 && source.st_dev == target.st_dev && source.st_ino == target.st_ino) {
      throw ToolError(named + " is the " + s.role + " " + quote_name(s.path) + " (the same file); name another output");
    }
  }
}

// --force replaces only a file the user could have written in place: their own, with write
// permission. A rename would otherwise replace a read-only file, or another user's in a
// folder anyone can write to.
void check_replaceable(const std::string& path, const struct stat& entry, const std::string& named) {
  if (entry.st_uid != ::geteuid()) throw ToolError(named + " belongs to another user; it is left alone");
  if ((entry.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0) {
    throw ToolError(named + " is read-only; it is left alone (make it writable to replace it)");
  }
}

// A short fixed name with a random part: within NAME_MAX whatever the output's name.
constexpr char kTempName[] = ".sarnet-XXXXXX";

}  // namespace

OutputFile::OutputFile(const std::string& path, bool overwrite, const std::vector<NamedFile>& sources)
    : path_(path), overwrite_(overwrite) {
  if (path == "-") {
    if (::isatty(STDOUT_FILENO) != 0) {
      throw ToolError(
          "standard output is a terminal; redirect it (sarnet-render in.wav - > out.wav) or name an output file");
    }
    struct stat out {};
    if (::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode)) check_not_a_source(out, "standard output", sources);
    return;
  }
  const std::string named = "output " + quote_name(path);
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0) check_not_a_source(target, named, sources);
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) == 0) {
    if (S_ISDIR(entry.st_mode)) throw ToolError(named + " is a folder");
    if (!S_ISREG(entry.st_mode)) {
      throw ToolError(named + " is " + kind_of(entry.st_mode) +
                      ", not a regular file; it is left alone (name a regular file, or '-' for standard output)");
    }
    if (!overwrite) throw ToolError(named + " exists; pass --force to overwrite it");
    check_replaceable(path, entry, named);
    mode_ = entry.st_mode & 0777;  // a replaced file keeps its permissions, without set-id or sticky bits
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_ = 0666 & ~mask;
  }

  const std::filesystem::path p(path);
  if (!p.has_filename()) throw ToolError(named + " names a folder, not a file");
  const std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0) {
    throw ToolError("cannot write " + named + ": its folder " + quote_name(folder) + " does not exist");
  }
  if (!S_ISDIR(dir.st_mode)) throw ToolError("cannot write " + named + ": " + quote_name(folder) + " is not a folder");

  std::string name = (std::filesystem::path(folder) / kTempName).string();
  int err = 0;
  {
    SignalsHeld held;
    fd_ = ::mkstemp(name.data());
    err = errno;
    if (fd_ >= 0) {
      temp_ = name;
      if (!remove_on_signal(name)) {
        discard();
        throw ToolError("cannot write " + named + ": the path is too long");
      }
    }
  }
  if (fd_ < 0) {
    throw ToolError("cannot write " + named + ": cannot create a file in " + quote_name(folder) + ": " +
                    std::strerror(err));
  }
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (temp_.empty()) return;
  SignalsHeld held;
  ::unlink(temp_.c_str());
  temp_.clear();
  keep_on_signal();
}

void OutputFile::commit(const std::vector<char>& bytes) {
  if (to_standard_output()) {
    if (!write_all(STDOUT_FILENO, bytes))
      throw ToolError(std::string("cannot write to standard output: ") + std::strerror(errno));
    return;
  }
  const std::string named = "output " + quote_name(path_);
  auto fail = [&](const std::string& why) {
    discard();
    throw ToolError("cannot write " + named + ": " + why);
  };
  if (!write_all(fd_, bytes) || ::fchmod(fd_, mode_) != 0 || ::fsync(fd_) != 0) fail(std::strerror(errno));
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail(std::strerror(errno));

  struct stat entry {};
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
  keep_on_signal();
}

}  // namespace tools::render
