#include "sarnet/platform/diag_log.h"
#include "sarnet/platform/repeat_fold.h"
#include "sarnet/state/version.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <system_error>

namespace sarnet::diag {
namespace {

struct Log {
  std::once_flag once;
  std::shared_ptr<spdlog::logger> logger;  // written once inside call_once, read-only afterwards
  std::filesystem::path path;
  // A host calling from the wrong threads may write from several at once.
  std::mutex fold_lock;
  RepeatFold fold;
};

Log& the_log() {
  static Log log;
  return log;
}

void open(const std::filesystem::path& path, std::string_view module_path) {
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return;
  try {
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path.native(), kMaxFileBytes, 1);
    auto logger = std::make_shared<spdlog::logger>("sarnet", std::move(sink));
    logger->set_pattern("%Y-%m-%d %H:%M:%S.%e %l: %v");
    logger->flush_on(spdlog::level::info);
    logger->info("Sarnet {} loaded from {}", kVersion, module_path);
    the_log().logger = std::move(logger);
    the_log().path = path;
  } catch (const std::exception&) {
    // A log that cannot be opened is not a reason to refuse loading: stay silent.
  }
}

void write(spdlog::logger& logger, const LogLine& line) {
  logger.log(line.level == Level::Warn ? spdlog::level::warn : spdlog::level::info, "{}", line.text);
}

void log(Level level, std::string_view message) {
  Log& l = the_log();
  if (l.logger == nullptr) return;
  const std::lock_guard lock(l.fold_lock);
  for (const LogLine& line : l.fold.take(level, message, RepeatFold::Clock::now())) write(*l.logger, line);
}

}  // namespace

void init_once(const std::filesystem::path& path, std::string_view module_path) {
  std::call_once(the_log().once, [&] { open(path, module_path); });
}

void info(std::string_view message) { log(Level::Info, message); }

void warn(std::string_view message) { log(Level::Warn, message); }

void finish() {
  Log& l = the_log();
  if (l.logger == nullptr) return;
  const std::lock_guard lock(l.fold_lock);
  if (const auto line = l.fold.finish()) write(*l.logger, *line);
}

std::filesystem::path current_path() { return the_log().path; }

}  // namespace sarnet::diag
