#pragma once
// The output file, written so that no file of the user's is lost: everything is checked before
// rendering, the samples go to a fresh temporary file in the output's folder, and only a
// complete file takes the output's name. "-" writes to standard output instead.
#include <string>
#include <vector>

namespace tools::render {

struct NamedFile {
  std::string role;  // "input", "kick", "MIDI file", "plug-in module"
  std::string path;  // "-" for standard input
};

class OutputFile {
 public:
  // Refuses (ToolError) an output that names one of `sources` by any spelling or link, a
  // folder, a symbolic link, FIFO or device, an existing file without `overwrite`, a read-only
  // file or another user's, a folder that does not exist or cannot be written, a terminal as
  // standard output, and standard output redirected to one of `sources`. Creates the temporary
  // file, which is removed on failure and on any signal that ends the process.
  OutputFile(const std::string& path, bool overwrite, const std::vector<NamedFile>& sources);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes the bytes and gives them the output's name. Throws ToolError; the output is then
  // as it was before.
  void commit(const std::vector<char>& bytes);

  bool to_standard_output() const { return path_ == "-"; }
  const std::string& path() const { return path_; }

 private:
  void discard() noexcept;
  std::string path_;
  bool overwrite_;
  std::string temp_;  // empty for standard output and once committed or removed
  int fd_ = -1;
  unsigned mode_ = 0;  // permissions the finished file gets (never set-id or sticky)
};

}  // namespace tools::render
