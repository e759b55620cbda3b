#include "driver/attachments.h"

#include <cstdio>
#include <memory>

#include "driver/result.h"
#include "driver/run_settings.h"
#include "encoding/base64.h"
#include "encoding/header_word.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/signals.h"

namespace {

constexpr int max_attachments = 2000;
constexpr std::string_view staging_header = "Content-Transfer-Encoding: base64\r\n\r\n";

// Whole lines per block: large enough that reads and writes are few, small enough that memory stays
// flat whatever the attachment size.
constexpr std::size_t lines_per_block = 2048;
constexpr std::size_t block_input = lines_per_block * base64_line_input;
constexpr std::size_t block_output = lines_per_block * base64_line_output;

void delete_files_of(std::vector<std::string>& paths) {
  for (const std::string& path : paths) remove_file(path);
  hold_termination_signals();
  forget_staged_files_for_cleanup();
  release_termination_signals();
  paths.clear();
}

// A failed staging leaves nothing behind: the end of the run only deletes the files of a staging
// that finished.
[[noreturn]] void abandon_staging(int code) {
  delete_files_of(run_settings.temp_files);
  run_settings.attachment_names.clear();
  terminate_run(code);
}

void discard_earlier_staging() {
  RunSettings& run = run_settings;
  delete_files_of(run.temp_files);
  run.attachment_names.clear();
  run.attachment_paths.clear();
  run.attachment_count = 0;
  run.attachments_staged = 0;
}

void check_and_list_entries(std::string_view spec) {
  RunSettings& run = run_settings;
  for (std::string& entry : split_skipping_empty(spec, ',')) {
    if (run.attachment_count == max_attachments) terminate_run(result_text_too_long);
    FileHandle file = open_for_reading(entry);
    if (file == no_file) terminate_run(result_attachment_missing);
    close_file(file);
    run.attachment_paths.push_back(std::move(entry));
    ++run.attachment_count;
  }
}

// Creates the staging file and records it in one step for the signal handler.
FileHandle create_staging_file(const std::string& path) {
  hold_termination_signals();
  FileHandle file = create_exclusive(path);
  bool recorded = file != no_file && add_staged_file_for_cleanup(path);
  if (file != no_file) run_settings.temp_files.push_back(path);
  release_termination_signals();
  if (file == no_file) abandon_staging(result_work_file_failed);
  if (!recorded) abandon_staging(result_out_of_memory);
  return file;
}

std::string header_form(std::string name) {
  encode_header_text(name, run_settings.charset);
  return name;
}

void stage_one(int index, std::uint32_t tick, unsigned long process) {
  RunSettings& run = run_settings;
  // No directory at all (the working directory has gone): the name would land in the root.
  if (run.temp_dir.empty()) abandon_staging(result_work_file_failed);
  std::string path = staging_file_name(run.temp_dir, tick, process, index);
  FileHandle staging = create_staging_file(path);
  run.attachment_names.push_back(header_form(display_name_of(run.attachment_paths[index])));
  EncodeOutcome outcome = encode_attachment_file(run.attachment_paths[index], staging);
  bool closed = close_file(staging);
  if (outcome == EncodeOutcome::attachment_unreadable) abandon_staging(result_encode_failed);
  if (outcome == EncodeOutcome::staging_write_failed || !closed) {
    abandon_staging(result_work_file_failed);
  }
}

// The last line: its groups, the final one padded, then the line end that is always written.
std::size_t encode_last_line(const unsigned char* data, std::size_t n, char* out) {
  std::size_t written = 0;
  base64_encode(data, n, out, base64_encoded_length(n), &written);
  out[written++] = '\r';
  out[written++] = '\n';
  return written;
}

}  // namespace

void stage_attachments(const std::string& spec) {
  RunSettings& run = run_settings;
  discard_earlier_staging();
  run.attachment_spec = spec;
  unsigned long process = process_id();
  std::uint32_t tick = tick_count_ms();
  run.boundary = boundary_for_tick(tick);
  run.temp_dir = choose_temp_dir();
  check_and_list_entries(spec);
  install_staged_file_cleanup();
  for (int index = 0; index < run.attachment_count; ++index) stage_one(index, tick, process);
  run.attachments_staged = 1;
}

EncodeOutcome encode_attachment_file(const std::string& attachment_path, FileHandle staging_file) {
  FileHandle attachment = open_for_reading(expand_temp_prefix(attachment_path));
  if (attachment == no_file) return EncodeOutcome::attachment_unreadable;
  auto input = std::make_unique_for_overwrite<unsigned char[]>(block_input);
  auto output = std::make_unique_for_overwrite<char[]>(block_output);
  bool written = write_block(staging_file, staging_header.data(), staging_header.size());
  for (;;) {
    long n = read_block(attachment, reinterpret_cast<char*>(input.get()), block_input);
    if (n < 0) {
      close_file(attachment);
      return EncodeOutcome::attachment_unreadable;
    }
    auto size = static_cast<std::size_t>(n);
    std::size_t lines = size / base64_line_input;
    base64_encode_line_block(input.get(), lines, output.get());
    std::size_t out_size = lines * base64_line_output;
    // A short block is the last one: read_block fills every block but the last.
    if (size < block_input) {
      out_size += encode_last_line(input.get() + lines * base64_line_input,
                                   size - lines * base64_line_input, output.get() + out_size);
    }
    written = written && write_block(staging_file, output.get(), out_size);
    if (size < block_input) break;
  }
  close_file(attachment);
  return written ? EncodeOutcome::done : EncodeOutcome::staging_write_failed;
}

std::array<char, 4> encode_base64_group(int count, const unsigned char* bytes) {
  char text[5];
  base64_encode(bytes, static_cast<std::size_t>(count), text, sizeof text, nullptr);
  return {text[0], text[1], text[2], text[3]};
}

std::string expand_temp_prefix(std::string_view path) {
  if (!path.starts_with('~')) return std::string(path);
  return run_settings.temp_dir + std::string(path.substr(1));
}

std::vector<std::string> split_skipping_empty(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == separator) {
      if (at > start) pieces.emplace_back(text.substr(start, at - start));
      start = ++at;
    } else {
      at += character_length(text.data() + at, text.size() - at);
    }
  }
  if (at > start) pieces.emplace_back(text.substr(start));
  return pieces;
}

std::string display_name_of(std::string_view path) {
  std::size_t name_start = 0;
  for (std::size_t at = 0; at < path.size();) {
    if (path[at] == '/') name_start = at + 1;
    at += path[at] == '/' ? 1 : character_length(path.data() + at, path.size() - at);
  }
  return std::string(path.substr(name_start));
}

std::string staging_file_name(const std::string& temp_dir, std::uint32_t tick,
                              unsigned long process, int index) {
  char name[64];
  std::snprintf(name, sizeof name, "/~S%lX%lX-%d.tmp", static_cast<unsigned long>(tick), process,
                index);
  return temp_dir + name;
}

std::string boundary_for_tick(std::uint32_t tick) {
  char text[96];
  std::snprintf(text, sizeof text, "------_7356%ldQWEORfsdEYfi_MULTIPART_MIXED_",
                static_cast<long>(static_cast<std::int32_t>(tick)));
  return text;
}

std::string choose_temp_dir() {
  for (const char* name : {"TMP", "TEMP", "TMPDIR"}) {
    std::optional<std::string> value = environment_variable(name);
    if (value && !value->empty()) return *value;
  }
  return current_directory();
}
