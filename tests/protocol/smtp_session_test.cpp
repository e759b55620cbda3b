// The SMTP transaction end to end: what the server receives and what orvel prints.
#include <gtest/gtest.h>

#include "support/orvel_smtp.h"

namespace {

// Failure message used with exit 11, followed by the server's reply code.
const char* const handling_error = "メールサーバハンドリングエラー。";

TEST(SmtpSession, PlainDeliveryExchange) {
  SmtpExchange exchange = run_orvel_against(
      accepting_smtp_script(1), {"-ftaro@example.com", "-sHello", "hanako@example.com"});
  EXPECT_EQ(exchange.orvel.exit_status, 0);
  // A successful run without -d prints nothing at all.
  EXPECT_EQ(exchange.orvel.out, "");
  EXPECT_TRUE(exchange.server.client_closed);
  // mask_times is applied before comparing, so the time-dependent parts of the header are hidden
  // in the exact comparison.
  EXPECT_EQ(mask_times(exchange.server.received), ehlo_line() +
                                                      "MAIL FROM:<taro@example.com>\r\n"
                                                      "RCPT TO:<hanako@example.com>\r\n"
                                                      "DATA\r\n" +
                                                      plain_header() + "\r\n\r\n.\r\nQUIT\r\n");
  // One write per command; the whole message and its end mark leave together.
  std::vector<std::string> reads = exchange.server.reads;
  // The six reads are EHLO, MAIL FROM, RCPT TO, DATA, the message with its end mark, and QUIT.
  // Index 4 is therefore the message.
  ASSERT_EQ(reads.size(), 6u);
  EXPECT_EQ(mask_times(reads[4]), plain_header() + "\r\n\r\n.\r\n");
}

// All five entries get an RCPT TO in list order, bare addresses only. Headers keep display names,
// CC: entries go to Cc, and the BCC: entry appears in neither field.
TEST(SmtpSession, RecipientKindsGoToTheirFieldsAndBlindCopiesToNone) {
  SmtpExchange exchange = run_orvel_against(
      accepting_smtp_script(5),
      {"-ftaro@example.com", "-sHello",
       "a@example.com,CC:b@example.com,Hanako <c@example.com>,BCC:d@example.com,CC:Jiro "
       "<e@example.com>"});
  EXPECT_EQ(exchange.orvel.exit_status, 0);
  const std::string& received = exchange.server.received;
  EXPECT_NE(received.find("MAIL FROM:<taro@example.com>\r\n"
                          "RCPT TO:<a@example.com>\r\n"
                          "RCPT TO:<b@example.com>\r\n"
                          "RCPT TO:<c@example.com>\r\n"
                          "RCPT TO:<d@example.com>\r\n"
                          "RCPT TO:<e@example.com>\r\n"
                          "DATA\r\n"),
            std::string::npos);
  // Several entries are folded: a comma, then CRLF and a space before the next entry.
  EXPECT_EQ(header_field(received, "To"), "To: a@example.com,\r\n Hanako <c@example.com>\r\n");
  EXPECT_EQ(header_field(received, "Cc"), "Cc: b@example.com,\r\n Jiro <e@example.com>\r\n");
  // The Cc field stands after the Subject line.
  EXPECT_LT(received.find("\r\nSubject:"), received.find("\r\nCc:"));
}

// The first case lists every kind, including BCC, without an empty entry. "a,,b" drops b. A
// trailing comma after a BCC leaves an empty To field. The lowercase "cc:" is no prefix, so it
// stays part of the address. "(none)" means the field is absent.
TEST(SmtpSession, RecipientListEndsAtItsFirstEmptyEntry) {
  const struct {
    std::string list;
    std::string rcpts, to, cc;
  } cases[] = {
      {"a@example.com,CC:b@example.com,BCC:c@example.com",
       "RCPT TO:<a@example.com>\r\nRCPT TO:<b@example.com>\r\nRCPT TO:<c@example.com>\r\n",
       "To: a@example.com\r\n", "Cc: b@example.com\r\n"},
      {"a@example.com,,b@example.com", "RCPT TO:<a@example.com>\r\n", "To: a@example.com\r\n",
       "(none)"},
      {"BCC:a@example.com,", "RCPT TO:<a@example.com>\r\n", "To:\r\n", "(none)"},
      {"cc:b@example.com", "RCPT TO:<cc:b@example.com>\r\n", "To: cc:b@example.com\r\n", "(none)"},
  };
  for (const auto& c : cases) {
    int count = 0;
    // Counts the RCPT lines expected, so the script accepts exactly that many recipients.
    for (std::size_t at = 0; (at = c.rcpts.find("RCPT", at)) != std::string::npos; ++at) ++count;
    SmtpExchange exchange =
        run_orvel_against(accepting_smtp_script(count), {"-ftaro@example.com", "-sHello", c.list});
    const std::string& received = exchange.server.received;
    EXPECT_EQ(exchange.orvel.exit_status, 0) << c.list;
    EXPECT_NE(received.find("MAIL FROM:<taro@example.com>\r\n" + c.rcpts + "DATA\r\n"),
              std::string::npos)
        << c.list;
    EXPECT_EQ(header_field(received, "To"), c.to) << c.list;
    EXPECT_EQ(header_field(received, "Cc"), c.cc) << c.list;
  }
}

// 400 short entries plus one address of over 20000 characters. Every RCPT and every To entry must
// come through whole.
TEST(SmtpSession, LongRecipientListsKeepEveryEntry) {
  std::string list, rcpts, to_field = "To:";
  for (int i = 0; i < 400; ++i) {
    std::string address = "recipient-" + std::to_string(i) + "@example.com";
    list += address + ",";
    rcpts += "RCPT TO:<" + address + ">\r\n";
    to_field += " " + address + ",\r\n";
  }
  std::string long_address = std::string(20000, 'x') + "@example.com";
  list += long_address;
  rcpts += "RCPT TO:<" + long_address + ">\r\n";
  to_field += " " + long_address + "\r\n";
  SmtpExchange exchange =
      run_orvel_against(accepting_smtp_script(401), {"-ftaro@example.com", "-sHello", list});
  const std::string& received = exchange.server.received;
  EXPECT_EQ(exchange.orvel.exit_status, 0);
  EXPECT_NE(received.find("MAIL FROM:<taro@example.com>\r\n" + rcpts + "DATA\r\n"),
            std::string::npos);
  EXPECT_EQ(header_field(received, "To"), to_field);
}

// The empty first entry ends the list at once, so no RCPT is sent. DATA still follows MAIL FROM,
// and the server's 554 reply to it ends the run with 11.
TEST(SmtpSession, ListBeginningWithACommaAnnouncesNobody) {
  Script script;
  script.send("220 ready\r\n")
      .answer("250 hello\r\n")
      .answer("250 sender ok\r\n")
      .answer("554 no valid recipients\r\n");
  SmtpExchange exchange =
      run_orvel_against(script, {"-ftaro@example.com", "-sHello", ",a@example.com"});
  EXPECT_EQ(exchange.orvel.exit_status, 11);
  EXPECT_EQ(exchange.orvel.out, failure_lines(11, handling_error, 554));
  EXPECT_EQ(exchange.server.received, ehlo_line() + "MAIL FROM:<taro@example.com>\r\nDATA\r\n");
}

// The second RCPT is refused with 550, and the run ends before DATA.
TEST(SmtpSession, RefusedRecipientEndsTheRunBeforeData) {
  Script script;
  script.send("220 ready\r\n")
      .answer("250 hello\r\n")
      .answer("250 sender ok\r\n")
      .answer("250 recipient ok\r\n")
      .answer("550 no such user\r\n");
  SmtpExchange exchange =
      run_orvel_against(script, {"-ftaro@example.com", "-sHello", "a@example.com,b@example.com"});
  EXPECT_EQ(exchange.orvel.exit_status, 11);
  EXPECT_EQ(exchange.orvel.out, failure_lines(11, handling_error, 550));
  // The server receives nothing after the refused RCPT: no DATA and no QUIT.
  EXPECT_EQ(exchange.server.received, ehlo_line() +
                                          "MAIL FROM:<taro@example.com>\r\n"
                                          "RCPT TO:<a@example.com>\r\n"
                                          "RCPT TO:<b@example.com>\r\n");
}

// The address inside the brackets goes to MAIL FROM, and any text after the brackets follows it
// there. From keeps the display name with runs of spaces cut to one. An unclosed bracket puts the
// whole text in brackets. An empty -f, or no -f at all, gives MAIL FROM:<> and an empty From.
TEST(SmtpSession, SenderFormsInMailFromAndFrom) {
  const struct {
    std::vector<std::string> sender_args;
    std::string mail_from, from;
  } cases[] = {
      {{"-fTaro <taro@example.com>"},
       "MAIL FROM:<taro@example.com>\r\n",
       "From: Taro <taro@example.com>\r\n"},
      {{"-fTaro   <taro@example.com> (office)"},
       "MAIL FROM:<taro@example.com> (office)\r\n",
       "From: Taro <taro@example.com> (office)\r\n"},
      {{"-ftaro@example.com"}, "MAIL FROM:<taro@example.com>\r\n", "From: taro@example.com\r\n"},
      {{"-fTaro <taro@example.com"},
       "MAIL FROM:<Taro <taro@example.com>\r\n",
       "From: Taro <taro@example.com\r\n"},
      {{"-f"}, "MAIL FROM:<>\r\n", "From: \r\n"},
      {{}, "MAIL FROM:<>\r\n", "From: \r\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.sender_args;
    // The sender arguments come first, and the subject and recipient are appended after them.
    args.insert(args.end(), {"-sHello", "hanako@example.com"});
    SmtpExchange exchange = run_orvel_against(accepting_smtp_script(1), args);
    const std::string& received = exchange.server.received;
    EXPECT_EQ(exchange.orvel.exit_status, 0) << c.mail_from;
    EXPECT_NE(received.find(ehlo_line() + c.mail_from), std::string::npos) << c.mail_from;
    // The From field must be the first line after DATA.
    EXPECT_NE(received.find("DATA\r\n" + c.from), std::string::npos) << c.from;
  }
}

}  // namespace
