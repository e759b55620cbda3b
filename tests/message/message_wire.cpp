#include "message_wire.h"

#include <gtest/gtest.h>

#include "driver/run_settings.h"
#include "net/connection.h"
#include "net/line_io.h"
#include "platform/codepage.h"
#include "support/fake_server.h"

void reset_run_settings() {
  run_settings = RunSettings{};
  set_code_page(CodePage::cp932);
}

std::string wire_bytes(const std::function<void()>& write) {
  FakeServer server{Script()};
  RunSettings& run = run_settings;
  run.mail_server = "127.0.0.1";
  run.smtp_port = server.port();
  EXPECT_EQ(open_connection(run.smtp_connection), 0);
  write();
  flush_output(run.smtp_connection);
  socket_close(run.smtp_connection.socket);
  run.smtp_connection = make_connection(ServerKind::smtp);
  return server.received();
}
