#include <memory>

#include "driver/attachments.h"
#include "driver/result.h"
#include "driver/run_settings.h"
#include "message/body.h"
#include "message/progress.h"
#include "message/wire_text.h"
#include "net/line_io.h"
#include "platform/block_io.h"
#include "platform/console.h"

namespace {

// The debug trace shows a staging file in pieces of this size; without the trace, the file goes
// out in blocks of many pieces, which the connection writes without copying.
constexpr std::size_t trace_piece = 16383;
constexpr std::size_t pieces_per_block = 16;

bool is_html_name(std::string_view base_name) {
  std::size_t dot = base_name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view extension = base_name.substr(dot);
  return extension == ".htm" || extension == ".html";
}

std::string_view content_type_for(std::size_t index) {
  const RunSettings& run = run_settings;
  if (run.html_attach && is_html_name(display_name_of(run.attachment_paths[index]))) {
    return run.charset == Charset::utf8 ? "Content-Type: text/html;charset=utf8;"
                                        : "Content-Type: text/html;charset=ISO-2022-JP;";
  }
  return "Content-Type: application/octet-stream;";
}

void send_staging_file(const std::string& path) {
  FileHandle file = open_for_reading(path);
  if (file == no_file) {
    console_printf("not found %s\r\n", path.c_str());
    terminate_run(result_body_file_missing);
  }
  const std::size_t block_size = trace_piece * pieces_per_block;
  auto block = std::make_unique_for_overwrite<char[]>(block_size);
  Connection& connection = run_settings.smtp_connection;
  for (;;) {
    long n = read_block(file, block.get(), block_size);
    // A staging file that fails part-way must not go out as a shorter attachment.
    if (n < 0) terminate_run(result_body_file_missing);
    if (n == 0) break;
    std::string_view data(block.get(), static_cast<std::size_t>(n));
    if (!run_settings.debug_mode) {
      send_text(connection, data);
    } else {
      for (std::size_t at = 0; at < data.size(); at += trace_piece) {
        send_text(connection, data.substr(at, trace_piece));
      }
    }
    if (data.size() < block_size) break;
  }
  close_file(file);
}

void send_attachment_part(std::size_t index) {
  const RunSettings& run = run_settings;
  const std::string& name = run.attachment_names[index];
  send_pieces({"--", run.boundary, "\r\n"});
  send_pieces({content_type_for(index), " name=\"", name, "\"\r\n"});
  send_pieces({"Content-Disposition: attachment;\r\n", " filename=\"", name, "\"\r\n"});
  send_staging_file(run.temp_files[index]);
  send_pieces({"\r\n"});
}

}  // namespace

void send_attachment_parts() {
  const RunSettings& run = run_settings;
  int count = static_cast<int>(run.temp_files.size());
  send_pieces({"\r\n"});
  for (int k = 1; k <= count; ++k) {
    if (run.info_mode) {
      console_printf("#//メール添付ファイル(%-3d/%-3d)送信中　....\n", k, count);
      console_flush();
    }
    send_attachment_part(static_cast<std::size_t>(k - 1));
  }
  send_pieces({"--", run.boundary, "--", "\r\n"});
  if (run.info_mode) {
    ElapsedTime elapsed = elapsed_since_session_start();
    console_printf("#//メール添付ファイル送信完了(%ld.%ldsec)....\n", elapsed.seconds,
                   elapsed.milliseconds);
    console_flush();
  }
}
