/*
 * Checks how parse_charset_options and parse_options fill an Options from argv-style arguments,
 * without starting the program. The parse helper builds a null-terminated argv, runs the charset
 * pass first and then the main pass, and requires the main pass to return the send outcome. The
 * cases show that each option's value is the rest of its own argument and that a later option
 * overrides an earlier one.
 */
#include "driver/options.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

// Parses the arguments (after argument 0) into fresh options.
Options parse(std::vector<std::string> args) {
  Options options;
  StagedAttachments staged;
  // Both passes skip argument 0, so a program name is put in front.
  args.insert(args.begin(), "orvel");
  std::vector<char*> argv;
  // The pointers point into the strings in args, which outlive both parser calls.
  for (auto& arg : args) argv.push_back(arg.data());
  // The list ends with a null pointer, as a real argv does.
  argv.push_back(nullptr);
  parse_charset_options(static_cast<int>(args.size()), argv.data(), options);
  // Every case must parse to a send; any other outcome fails here before the fields are checked.
  EXPECT_EQ(parse_options(static_cast<int>(args.size()), argv.data(), options, staged),
            OptionOutcome::send);
  return options;
}

}  // namespace

// The third character picks UTF-8 only for u, otherwise ISO-2022-JP with 7bit; for UTF-8 the
// fourth picks b for base64, q for quoted printable, and anything else or nothing for 8bit.
// "-cubbq" is base64, and a -c after a recipient still counts.
TEST(CharsetOptions, TheLastOneWinsAndOnlyTheThirdAndFourthCharactersCount) {
  struct Case {
    std::vector<std::string> args;
    Charset charset;
    BodyEncoding encoding;
  };
  const Case cases[] = {
      {{}, Charset::iso2022jp, BodyEncoding::bit7},
      {{"-cj"}, Charset::iso2022jp, BodyEncoding::bit7},
      {{"-cu8"}, Charset::utf8, BodyEncoding::bit8},
      {{"-cub"}, Charset::utf8, BodyEncoding::base64},
      {{"-cuq"}, Charset::utf8, BodyEncoding::quoted_printable},
      {{"-cu"}, Charset::utf8, BodyEncoding::bit8},
      {{"-cux"}, Charset::utf8, BodyEncoding::bit8},
      {{"-cubbq"}, Charset::utf8, BodyEncoding::base64},
      {{"-c"}, Charset::iso2022jp, BodyEncoding::bit7},
      {{"-cx"}, Charset::iso2022jp, BodyEncoding::bit7},
      {{"-cub", "-cj"}, Charset::iso2022jp, BodyEncoding::bit7},
      {{"-cj", "a@example", "-cuq"}, Charset::utf8, BodyEncoding::quoted_printable},
  };
  for (const Case& c : cases) {
    const Options run = parse(c.args);
    EXPECT_EQ(run.charset, c.charset) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.body_encoding, c.encoding) << ::testing::PrintToString(c.args);
  }
}

// The second -h replaces the first; an option with nothing after its letter keeps an empty value.
TEST(Options, ValuesAreTheRestOfTheirOwnArgument) {
  const Options run =
      parse({"-hfirst", "-hmail.example", "-fTaro <taro@example>", "-s会議の件", "-T", "-p4",
             "-rreply@example", "-mid@example", "-nread@example", "-L", "-l", "-dd", "-i", "-x",
             "-S", "-uignored", "-F", "a@example,CC:b@example,BCC:c@example"});
  EXPECT_EQ(run.mail_server, "mail.example");
  EXPECT_EQ(run.mail_from, "Taro <taro@example>");
  EXPECT_EQ(run.subject, "会議の件");
  EXPECT_TRUE(run.body_text_given);
  EXPECT_EQ(run.body_text, "");
  EXPECT_EQ(run.priority, 4);
  EXPECT_EQ(run.reply_to_mode, 2);
  EXPECT_EQ(run.reply_to_text, "reply@example");
  EXPECT_TRUE(run.message_id_given);
  EXPECT_EQ(run.message_id_text, "id@example");
  EXPECT_TRUE(run.notify_given);
  EXPECT_EQ(run.notify_to, "read@example");
  EXPECT_TRUE(run.tls12_only);
  EXPECT_TRUE(run.starttls);
  EXPECT_TRUE(run.debug_mode);
  EXPECT_TRUE(run.info_mode);
  EXPECT_TRUE(run.html_attach);
  EXPECT_TRUE(run.silent);
  EXPECT_EQ(run.recipients, "a@example,CC:b@example,BCC:c@example");
  EXPECT_EQ(run.body_file, "");
}

// -p reads leading digits with an optional sign ("-p9x" gives 9, "-p-1" gives -1) and gives 0
// without them; a bare -r gives mode 1, -r with text mode 2.
TEST(Options, PriorityReplyToAndMessageIdForms) {
  struct Case {
    std::string arg;
    int priority, reply_to_mode, message_id_given;
  };
  const Case cases[] = {
      {"-p", 0, 0, 0},   {"-pa", 0, 0, 0}, {"-p5", 5, 0, 0}, {"-p-1", -1, 0, 0},
      {"-p9x", 9, 0, 0}, {"-r", 0, 1, 0},  {"-rx", 0, 2, 0}, {"-m", 0, 0, 1},
  };
  for (const Case& c : cases) {
    const Options run = parse({c.arg});
    EXPECT_EQ(run.priority, c.priority) << c.arg;
    EXPECT_EQ(run.reply_to_mode, c.reply_to_mode) << c.arg;
    EXPECT_EQ(run.message_id_given, c.message_id_given) << c.arg;
  }
}

// -t records TZ only when it is set; TZ is unset at the end so later tests in this process do not
// inherit it.
TEST(Options, TimeZoneAdjustmentOnlyWhenTzIsSet) {
  unsetenv("TZ");
  EXPECT_EQ(parse({"-t"}).tz_adjust, 0);
  setenv("TZ", "JST-9", 1);
  const Options run = parse({"-t"});
  EXPECT_TRUE(run.tz_adjust);
  EXPECT_EQ(run.tz_value, "JST-9");
  unsetenv("TZ");
}
