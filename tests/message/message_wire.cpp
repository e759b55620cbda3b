/*
 * Test helpers that set code page 932 and capture the bytes that a write over a real connection
 * delivers to a recording server.
 */
#include "message_wire.h"

#include <gtest/gtest.h>

#include "net/line_io.h"
#include "platform/codepage.h"
#include "support/fake_server.h"

void use_code_page_932() {
  set_code_page(CodePage::cp932);
}

std::string wire_bytes(const std::function<void(Connection&)>& write, bool trace) {
  FakeServer server{Script()};
  {
    Connection connection;
    connection.trace = trace;
    open_connection(connection, {"127.0.0.1", server.port(), ResultCode::connect_failed});
    write(connection);
    flush_output(connection);
  }
  return server.received();
}
