#include <memory>

#include "core/failure.h"
#include "encoding/header_fold.h"
#include "message/body.h"
#include "message/progress.h"
#include "message/wire_text.h"
#include "net/line_io.h"
#include "platform/block_io.h"
#include "platform/console.h"
#include "platform/file_owner.h"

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

std::string_view content_type_for(const StagedAttachment& attachment, const Options& options) {
  if (options.html_attach && is_html_name(attachment.display_name)) {
    return options.charset == Charset::utf8 ? "Content-Type: text/html;charset=utf8;"
                                            : "Content-Type: text/html;charset=ISO-2022-JP;";
  }
  return "Content-Type: application/octet-stream;";
}

void send_staging_file(Connection& connection, const StagedAttachment& attachment) {
  const std::string& path = attachment.staging_path;
  FileOwner file(open_for_reading(path));
  if (file.get() == no_file) {
    console_printf("not found %s\r\n", path.c_str());
    fail(ResultCode::body_file_missing);
  }
  std::optional<FileIdentity> identity = file_identity(file.get());
  if (!identity || *identity != FileIdentity{attachment.staging_device, attachment.staging_inode}) {
    fail_with_detail(
        ResultCode::body_file_missing,
        "orvel: " + path + " is no longer the file staged for " + attachment.display_name);
  }
  const std::size_t block_size = trace_piece * pieces_per_block;
  auto block = std::make_unique_for_overwrite<char[]>(block_size);
  for (;;) {
    long n = read_block(file.get(), block.get(), block_size);
    // A staging file that fails part-way must not go out as a shorter attachment.
    if (n < 0) fail(ResultCode::body_file_missing);
    if (n == 0) break;
    std::string_view data(block.get(), static_cast<std::size_t>(n));
    if (!connection.trace) {
      send_text(connection, data);
    } else {
      for (std::size_t at = 0; at < data.size(); at += trace_piece) {
        send_text(connection, data.substr(at, trace_piece));
      }
    }
    if (data.size() < block_size) break;
  }
}

// A file name is a quoted string in the part header: a quote or backslash in it must not end the
// string early and let the rest of the name pose as parameters. Bytes inside a JIS X 0208 or
// half-width katakana run are characters of their own and stay as they are.
std::string quoted_string_text(std::string_view name) {
  std::string out;
  bool shifted = false;  // inside ESC "$" ... ESC "(" or SO ... SI
  for (std::size_t at = 0; at < name.size(); ++at) {
    char c = name[at];
    if (c == '\x1B' && at + 1 < name.size()) shifted = name[at + 1] == '$';
    if (c == '\x0E') shifted = true;
    if (c == '\x0F') shifted = false;
    if (!shifted && (c == '"' || c == '\\')) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

void send_attachment_part(Connection& connection, const StagedAttachment& attachment,
                          const BodyInputs& in) {
  std::string name = quoted_string_text(attachment.header_name);
  std::string_view content_type = content_type_for(attachment, in.options);
  constexpr std::string_view name_parameter = " name=\"";
  constexpr std::string_view filename_parameter = " filename=\"";
  Charset charset = in.options.charset;
  send_pieces(connection, {"--", in.staging.boundary, "\r\n"});
  send_pieces(connection,
              {content_type, name_parameter,
               fold_header_text(name, content_type.size() + name_parameter.size(), 1, charset),
               "\"\r\n"});
  send_pieces(connection, {"Content-Disposition: attachment;\r\n", filename_parameter,
                           fold_header_text(name, filename_parameter.size(), 1, charset),
                           "\"\r\n"});
  send_staging_file(connection, attachment);
  send_pieces(connection, {"\r\n"});
}

}  // namespace

void send_attachment_parts(Connection& connection, const BodyInputs& inputs) {
  const std::vector<StagedAttachment>& attachments = inputs.staging.attachments;
  int count = static_cast<int>(attachments.size());
  send_pieces(connection, {"\r\n"});
  for (int k = 1; k <= count; ++k) {
    if (inputs.options.info_mode) {
      console_printf("#//メール添付ファイル(%-3d/%-3d)送信中　....\n", k, count);
      console_flush();
    }
    send_attachment_part(connection, attachments[static_cast<std::size_t>(k - 1)], inputs);
  }
  send_pieces(connection, {"--", inputs.staging.boundary, "--", "\r\n"});
  if (inputs.options.info_mode) {
    ElapsedTime elapsed = elapsed_since(inputs.start_tick);
    console_printf("#//メール添付ファイル送信完了(%ld.%ldsec)....\n", elapsed.seconds,
                   elapsed.milliseconds);
    console_flush();
  }
}
