// The message header as the server receives it.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/sockets.h"
#include "support/orvel_smtp.h"

namespace {

// Runs orvel against a server that accepts recipient_count recipients, requires exit status 0 and
// returns only the header of the received message.
std::string delivered_header(std::vector<std::string> args, int recipient_count = 1,
                             const SmtpRunOptions& options = {}) {
  SmtpExchange exchange = run_orvel_against(accepting_smtp_script(recipient_count), args, options);
  EXPECT_EQ(exchange.orvel.exit_status, 0) << exchange.orvel.out;
  return message_header(exchange.server.received);
}

// Two recipients are scripted because the last argument names a To and a CC address; the bare -m
// asks for a generated Message-Id.
TEST(MessageHeader, EveryOptionalLineInItsPlace) {
  std::string header =
      delivered_header({"-fTaro <taro@example.com>", "-sHello", "-p4", "-r",
                        "-nreceipt@example.com", "-m", "a@example.com,CC:b@example.com"},
                       2);
  // mask_times puts * in place of the parts that change per run, the leading part of the
  // Message-Id and the Date value, so the whole field order can be compared literally.
  EXPECT_EQ(mask_times(header),
            "From: Taro <taro@example.com>\r\n"
            "To: a@example.com\r\n"
            "Subject: Hello\r\n"
            "Disposition-Notification-To: receipt@example.com\r\n"
            "Reply-To: <taro@example.com>\r\n"
            "Cc: b@example.com\r\n"
            "Message-Id: <*." +
                local_computer_name().name +
                "@example.com>\r\n"
                "X-Mailer: ORVEL 4.191\r\n"
                "Importance: high\r\n"
                "Mime-Version: 1.0\r\n"
                "Content-Type: text/plain; charset=ISO-2022-JP\r\n"
                "X-Priority: 4\r\n"
                "Content-Transfer-Encoding: 7bit\r\n"
                "Date: *\r\n");
}

// header_field gives "(none)" for an absent field. -p0 and a negative priority write neither
// priority line, and a bare -r copies the sender's address into Reply-To.
TEST(MessageHeader, PriorityAndReplyToForms) {
  const struct {
    std::string option, importance, x_priority, reply_to;
  } cases[] = {
      {"-p1", "Importance: high\r\n", "X-Priority: 1\r\n", "(none)"},
      {"-p5", "Importance: low\r\n", "X-Priority: 5\r\n", "(none)"},
      {"-p0", "(none)", "(none)", "(none)"},
      {"-p-3", "(none)", "(none)", "(none)"},
      {"-rreply@example.com", "(none)", "(none)", "Reply-To: reply@example.com\r\n"},
      {"-r", "(none)", "(none)", "Reply-To: taro@example.com\r\n"},
  };
  for (const auto& c : cases) {
    std::string header =
        delivered_header({"-ftaro@example.com", "-sHello", c.option, "hanako@example.com"});
    EXPECT_EQ(header_field(header, "Importance"), c.importance) << c.option;
    EXPECT_EQ(header_field(header, "X-Priority"), c.x_priority) << c.option;
    EXPECT_EQ(header_field(header, "Reply-To"), c.reply_to) << c.option;
  }
}

// A generated id ends with "." plus the local computer name, then "@" plus the sender's domain,
// and a sender without a domain falls back to 127.0.0.1. -m with a value is sent as given inside
// angle brackets, and without -m no Message-Id is written.
TEST(MessageHeader, MessageIdGivenOrMadeFromTheSenderDomain) {
  std::string host = local_computer_name().name;
  const struct {
    std::vector<std::string> options;
    std::string suffix;
  } cases[] = {
      {{"-fTaro <taro@example.com>", "-m"}, "." + host + "@example.com>\r\n"},
      {{"-ftaro@mail.example.org", "-m"}, "." + host + "@mail.example.org>\r\n"},
      {{"-ftaro", "-m"}, "." + host + "@127.0.0.1>\r\n"},
      {{"-ftaro@example.com", "-mid-1@example.com"}, "Message-Id: <id-1@example.com>\r\n"},
      {{"-ftaro@example.com"}, "(none)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-sHello", "hanako@example.com"});
    std::string id = header_field(delivered_header(args), "Message-Id");
    EXPECT_TRUE(id.ends_with(c.suffix)) << id;
  }
}

// Under -cj an ASCII subject goes out raw and any other becomes a B-encoded ISO-2022-JP word,
// while -cu8 encodes even "Hello". An empty -s still writes an empty Subject field.
TEST(MessageHeader, CharsetAndTransferEncodingLines) {
  const struct {
    std::string option, subject_arg, content_type, encoding, subject;
  } cases[] = {
      {"-cj", "-sHello", "text/plain; charset=ISO-2022-JP", "7bit", "Hello"},
      {"-cj", "-s\x82\xa0", "text/plain; charset=ISO-2022-JP", "7bit",
       "=?ISO-2022-JP?B?GyRCJCIbKEo=?="},
      {"-cu8", "-sHello", "text/plain; charset=utf-8", "8bit", "=?utf-8?B?SGVsbG8=?="},
      {"-cub", "-s", "text/plain; charset=utf-8", "base64", ""},
      {"-cuq", "-s", "text/plain; charset=utf-8", "quoted-printable", ""},
      {"-cj", "-s", "text/plain; charset=ISO-2022-JP", "7bit", ""},
  };
  for (const auto& c : cases) {
    std::string header =
        delivered_header({"-ftaro@example.com", c.option, c.subject_arg, "hanako@example.com"});
    EXPECT_EQ(header_field(header, "Content-Type"), "Content-Type: " + c.content_type + "\r\n")
        << c.option;
    EXPECT_EQ(header_field(header, "Content-Transfer-Encoding"),
              "Content-Transfer-Encoding: " + c.encoding + "\r\n")
        << c.option;
    EXPECT_EQ(header_field(header, "Subject"), "Subject: " + c.subject + "\r\n") << c.option;
  }
}

// The Date line of a run under TZ, and the same moment as local time formatted by the test.
struct DateCheck {
  std::string line;
  // Local time formatted just before and just after the run; the Date line must match one of them,
  // so a second ticking over during the run does not fail the check.
  std::string expected_before, expected_after;
};

// Adds the zone's offset to UTC and formats with gmtime_r, so the expected text does not depend on
// the test process's own TZ; the zone suffix is left off.
std::string format_local(std::time_t at, long offset_seconds) {
  std::time_t shifted = at + offset_seconds;
  std::tm fields{};
  gmtime_r(&shifted, &fields);
  char text[64];
  std::strftime(text, sizeof text, "Date: %a, %d %b %Y %H:%M:%S", &fields);
  return text;
}

DateCheck date_under(const std::string& tz, long offset_seconds, bool adjust) {
  std::vector<std::string> args = {"-ftaro@example.com", "-sHello", "hanako@example.com"};
  if (adjust) args.push_back("-t");
  DateCheck check;
  check.expected_before = format_local(std::time(nullptr), offset_seconds);
  check.line = header_field(delivered_header(args, 1, {.env = {{"TZ", tz}}}), "Date");
  check.expected_after = format_local(std::time(nullptr), offset_seconds);
  return check;
}

// POSIX TZ strings count west as positive, so JST-9 expects +0900 and EST5 expects -0500; NPT-5:45
// checks the minutes of an offset.
TEST(MessageHeader, DateInLocalTimeWithTheStandardOffset) {
  const struct {
    std::string tz;
    long offset_seconds;
    bool adjust;
    std::string zone;
  } cases[] = {
      {"JST-9", 9 * 3600, false, " +0900\r\n"},
      {"JST-9", 9 * 3600, true, " -1000\r\n"},
      {"UTC0", 0, false, " +0000\r\n"},
      {"NPT-5:45", 5 * 3600 + 45 * 60, false, " +0545\r\n"},
      {"EST5", -5 * 3600, false, " -0500\r\n"},
  };
  for (const auto& c : cases) {
    DateCheck check = date_under(c.tz, c.offset_seconds, c.adjust);
    EXPECT_TRUE(check.line.ends_with(c.zone)) << c.tz << ": " << check.line;
    // Cutting the zone's length off leaves "Date: " and the moment, the same form that
    // format_local builds.
    std::string moment = check.line.substr(0, check.line.size() - c.zone.size());
    EXPECT_TRUE(moment == check.expected_before || moment == check.expected_after)
        << c.tz << ": " << check.line << " is not " << check.expected_before;
  }
}

}  // namespace
